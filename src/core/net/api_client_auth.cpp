// Operations of accounts and keys: captcha, registration, sign-in, the public
// key and the recovery data kept by the server.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/json_util.h"
#include "core/session/session.h"
#include "platform/secure_store.h"

#include <QDebug>

namespace {

// Handles sign-in and the key data kept by the server, one JSON request per operation.
// registerUser() and login() both end in authenticate(), which stores a received token before it
// returns and rewrites the picture addresses of the user object. getCaptcha() and getPublicKey()
// turn failures into a return value and a log line, with errorText() supplying the text, whereas
// setPublicKey(), setupRecovery() and setEncryptedKeys() let exceptions pass to the caller.
QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// An empty object is the sign of failure, so the caller has to test for it before reading fields.
QCoro::Task<QJsonObject> ApiClient::getCaptcha()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/captcha"));
        if (answer.isObject())
            co_return answer.toObject();
        qCWarning(lcCore, "ApiClient: the captcha answer is not a JSON object");
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the captcha could not be loaded:" << errorText(e);
    }
    co_return QJsonObject();
}

QCoro::Task<QJsonObject> ApiClient::registerUser(RegisterRequest request)
{
    co_return co_await authenticate(QStringLiteral("/register"), request.toJson());
}

QCoro::Task<QJsonObject> ApiClient::login(QString password, QString username)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    co_return co_await authenticate(QStringLiteral("/login"), body);
}

// A normal return does not prove a sign-in: a refusal that the server explains in an object comes
// back the same way as a success, so the caller must look into the result. Other failures throw.
QCoro::Task<QJsonObject> ApiClient::authenticate(QString path, QJsonObject body)
{
    const LifeGuard alive = m_lifetime.guard();
    QJsonValue answer;
    try {
        answer = co_await post(path, body);
    } catch (const ApiError &error) {
        // The server explains a refusal in a JSON object; the caller shows or counts it.
        if (error.kind() == ApiError::Kind::Status && error.body().isObject())
            co_return error.body().toObject();
        throw;
    }
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, path);
    QJsonObject result = answer.toObject();

    // An absent or null token is accepted and nothing is stored. A number or an empty string
    // throws before the write, so neither ends up in the store.
    const QJsonValue token = result.value(QLatin1String("token"));
    if (!token.isNull() && !token.isUndefined()) {
        if (!token.isString() || token.toString().isEmpty())
            throw ApiError(ApiError::Kind::BadAnswer, 200, QJsonValue(),
                QStringLiteral("ApiClient: the answer to %1 carries a token that is no text").arg(path));
        co_await m_secureStore.write(Session::kTokenKey, token.toString());
        // The write suspends this coroutine, and the client may have been closed when it resumes.
        // The code below uses the client through normalizeMediaUrl(), so it must not run then.
        if (!alive.alive())
            throw ApiError(ApiError::Kind::Cancelled, 0, {}, QStringLiteral("ApiClient: closed"));
    }

    const QJsonValue userValue = result.value(QLatin1String("user"));
    if (userValue.isObject()) {
        // This is a copy, as Qt's JSON objects are values; the changes count only once it is put
        // back into the result below. Absent or null addresses stay as they are.
        QJsonObject user = userValue.toObject();
        for (const char *key : { "avatar_url", "banner_url" }) {
            const QLatin1String field(key);
            const QJsonValue url = user.value(field);
            if (!url.isNull() && !url.isUndefined())
                user.insert(field, normalizeMediaUrl(json::toText(url)));
        }
        result.insert(QStringLiteral("user"), user);
    }
    co_return result;
}

// Does not throw for a failed request: the reason goes into the lookup's error text and the
// outcome keeps its initial value. A caller can thus tell "the user has no key" from "the key
// could not be read".
QCoro::Task<PublicKeyLookup> ApiClient::getPublicKey(qint64 userId)
{
    PublicKeyLookup lookup;
    QJsonValue answer;
    try {
        answer = co_await get(QStringLiteral("/get_public_key/") + QString::number(userId));
    } catch (const std::exception &e) {
        lookup.error = errorText(e);
        qCWarning(lcCore).noquote() << "ApiClient: the public key of user" << userId
                                    << "could not be read:" << lookup.error;
        co_return lookup;
    }
    if (!answer.isObject()) {
        // The exception object is built just for its message and is not thrown.
        lookup.error = ApiError::notAnObject(answer, QStringLiteral("/get_public_key")).message();
        qCWarning(lcCore).noquote() << "ApiClient: the public key of user" << userId
                                    << "could not be read:" << lookup.error;
        co_return lookup;
    }
    // Missing, null, "  " and [] all count as no key. The trimming serves this test alone: a key
    // with blanks around it is handed on unchanged.
    const QJsonValue key = answer.toObject().value(QLatin1String("public_key"));
    if (key.isUndefined() || key.isNull() || (key.isString() && key.toString().trimmed().isEmpty())
        || (key.isArray() && key.toArray().isEmpty())) {
        lookup.outcome = PublicKeyLookup::Outcome::noKey;
    } else if (key.isString() || key.isArray()) {
        lookup.outcome = PublicKeyLookup::Outcome::found;
        lookup.key = key;
    } else {
        // A number or an object is no key and no "no key" either.
        lookup.error = QStringLiteral("\"public_key\" is neither text nor a list");
        qCWarning(lcCore).noquote() << "ApiClient: the public key of user" << userId
                                    << "could not be read:" << lookup.error;
    }
    co_return lookup;
}

// The answer is ignored; returning without an exception is the sign of success.
QCoro::Task<void> ApiClient::setPublicKey(QString publicKeyBase64)
{
    QJsonObject body;
    body.insert(QStringLiteral("key"), publicKeyBase64);
    co_await post(QStringLiteral("/set_public_key"), body);
}

// The hash is sent as given, so the caller must have computed it beforehand.
QCoro::Task<QJsonObject> ApiClient::setupRecovery(QString recoveryHash)
{
    QJsonObject body;
    body.insert(QStringLiteral("recovery_hash"), recoveryHash);
    const QJsonValue answer = co_await post(QStringLiteral("/setup_recovery"), body);
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, QStringLiteral("/setup_recovery"));
    co_return answer.toObject();
}

// Follows the same contract as setupRecovery(): an exception on failure, otherwise the server's
// object.
QCoro::Task<QJsonObject> ApiClient::setEncryptedKeys(QString encryptedKeys)
{
    QJsonObject body;
    body.insert(QStringLiteral("encrypted_keys"), encryptedKeys);
    const QJsonValue answer = co_await post(QStringLiteral("/set_encrypted_keys"), body);
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, QStringLiteral("/set_encrypted_keys"));
    co_return answer.toObject();
}
