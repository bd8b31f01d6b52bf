// Paths of accounts and keys: the captcha, registration, sign-in, the public
// key and the recovery data.
#include "server/test_captchas.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QRegularExpression>

namespace {

// The pattern accepts any number of digits, even none, so the length is compared separately.
// Capital letters do not pass.
bool isHex(const QString &text, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    return text.size() == length && hex.match(text).hasMatch();
}

// The "user" of a sign-in answer.
QJsonObject userJson(const TestUser &user)
{
    // The sign-in name comes from the account, the rest from its profile. A key the profile does
    // not have yields an undefined value, which QJsonObject leaves out, while a deleted picture is
    // sent as null.
    return QJsonObject {
        { QStringLiteral("id"), user.id },
        { QStringLiteral("username"), user.username },
        { QStringLiteral("handle"), user.profile.value(QLatin1String("handle")) },
        { QStringLiteral("avatar_url"), user.profile.value(QLatin1String("avatar_url")) },
        { QStringLiteral("banner_url"), user.profile.value(QLatin1String("banner_url")) },
    };
}

// Issues a new token on each call. Registration and sign-in both end here, so the client can read
// their answers in the same way.
TestResponse signedIn(TestServer &server, const TestUser &user)
{
    return TestResponse::json(QJsonObject {
        { QStringLiteral("token"), server.accounts().issueToken(user.id) },
        { QStringLiteral("user"), userJson(user) },
    });
}

// For refusals that are only a status and a text. The ban answer calls TestResponse::error
// directly because it also carries details.
TestResponse refused(int status, const QString &message)
{
    return TestResponse::error(status, message);
}

// Compares exactly. The handle has already matched the pattern in registerAccount and so is not
// empty, which keeps accounts without a handle from counting as a match.
bool handleTaken(TestServer &server, const QString &handle)
{
    for (qint64 id : server.accounts().ids()) {
        if (server.accounts().find(id)->profile.value(QLatin1String("handle")).toString() == handle)
            return true;
    }
    return false;
}

// The first failing check decides the answer, so a test that aims at a later refusal has to
// satisfy all the earlier ones. Malformed or wrong input gives 400, a name already in use 409, and
// no account is created before the last check has passed.
TestResponse registerAccount(TestServer &server, TestCaptchas &captchas, const TestRequest &request)
{
    const QJsonObject body = request.json();
    auto text = [&body](const char *key) { return body.value(QLatin1String(key)).toString(); };

    // Every attempt uses its captcha up, right or wrong.
    const QJsonValue idValue = body.value(QLatin1String("captcha_id"));
    // /captcha gives the id out as a number, but the captchas are looked up by text. A client may
    // send 17 or "17" back; both become "17".
    const QString captchaId
        = idValue.isDouble() ? QString::number(qint64(idValue.toDouble())) : idValue.toString();
    const std::optional<TestCaptchas::Captcha> captcha = captchas.take(captchaId);
    if (!captcha)
        return refused(400, QStringLiteral("Капча устарела, обновите её"));

    // Only the login is trimmed. Spaces in the password count, and a handle with a space fails the
    // pattern below.
    const QString username = text("username").trimmed();
    const QString password = text("password");
    const QString handle = text("handle");
    if (username.isEmpty() || password.isEmpty())
        return refused(400, QStringLiteral("Укажите логин и пароль"));
    // "ab" is too short and "Anna" fails on its capital letter; "anna_1" passes.
    static const QRegularExpression handleRule(QStringLiteral("^[a-z0-9_]{3,30}$"));
    if (!handleRule.match(handle).hasMatch())
        return refused(400, QStringLiteral("Некорректный @handle"));
    // Only the JSON value true is accepted: 1, "true" and a missing key are all refused.
    if (body.value(QLatin1String("terms_accepted")) != QJsonValue(true))
        return refused(400, QStringLiteral("Необходимо принять условия использования"));
    if (!isHex(text("device_hash"), 64))
        return refused(400, QStringLiteral("Некорректный идентификатор устройства"));
    const QJsonValue difficulty = body.value(QLatin1String("difficulty"));
    if (text("challenge") != captcha->challenge || !difficulty.isDouble()
        || difficulty.toDouble() != captcha->difficulty)
        return refused(400, QStringLiteral("Челлендж не совпадает с капчей"));
    // The proof is checked against the stored challenge and difficulty; only the nonce is taken
    // from the request.
    if (!TestCaptchas::proofHolds(captcha->challenge, text("nonce"), captcha->difficulty))
        return refused(400, QStringLiteral("Доказательство работы неверно"));
    if (text("captcha_answer").trimmed() != captcha->answer)
        return refused(400, QStringLiteral("Неверный ответ на капчу"));
    // Runs before the check of the login, so if both are in use the answer names the handle.
    if (handleTaken(server, handle))
        return refused(409, QStringLiteral("Этот @handle уже занят"));
    if (server.accounts().findByUsername(username))
        return refused(409, QStringLiteral("Этот логин уже занят"));

    // A reference to the stored account, so the inserts below last. The handle has to be in the
    // profile before signedIn() reads it for the answer.
    TestUser &user = server.accounts().create(username, password);
    user.profile.insert(QStringLiteral("handle"), handle);
    user.data.insert(QStringLiteral("device_hash"), text("device_hash"));
    return signedIn(server, user);
}

} // namespace

void registerAuthRoutes(TestServer &server)
{
    // Both captcha handlers capture this one pointer, so /register finds what /captcha has issued.
    auto *captchas = &TestCaptchas::of(server);

    server.route("GET", QStringLiteral("/captcha"), TestAccess::Public, [captchas](const TestRequest &) {
        const TestCaptchas::Captcha captcha = captchas->issue();
        return TestResponse::json(QJsonObject {
            { QStringLiteral("captcha_id"), captcha.id.toLongLong() },
            { QStringLiteral("question"), captcha.question },
            { QStringLiteral("challenge"), captcha.challenge },
            { QStringLiteral("difficulty"), captcha.difficulty },
        });
    });

    server.route("POST", QStringLiteral("/register"), TestAccess::Public,
        [&server, captchas](
            const TestRequest &request) { return registerAccount(server, *captchas, request); });

    server.route("POST", QStringLiteral("/login"), TestAccess::Public, [&server](const TestRequest &request) {
        const QJsonObject body = request.json();
        const QString username = body.value(QLatin1String("username")).toString();
        const QString password = body.value(QLatin1String("password")).toString();
        TestUser *user = server.accounts().findByUsername(username);
        // An unknown login and a wrong password get the same answer. The test for a null user has
        // to come first, since the last condition reads the password through it.
        if (!user || username.isEmpty() || user->password != password)
            return refused(401, QStringLiteral("Неверный логин или пароль"));
        // Asked only after the password has matched, so a wrong password for a banned account
        // still gives 401.
        if (user->banned)
            return TestResponse::error(403, QStringLiteral("BANNED"), user->banDetails());
        return signedIn(server, *user);
    });

    server.route(
        "POST", QStringLiteral("/set_public_key"), TestAccess::User, [&server](const TestRequest &request) {
            const QString key = request.json().value(QLatin1String("key")).toString();
            const auto decoded
                = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // Encoding the bytes again and comparing admits just one spelling of a key: 32 bytes
            // make 44 characters ending in a single "=". The same bytes written without that sign
            // are refused.
            if (!decoded || decoded.decoded.size() != 32
                || QString::fromLatin1(decoded.decoded.toBase64()) != key)
                return refused(400, QStringLiteral("invalid_key"));
            server.accounts().find(*request.userId)->profile.insert(QStringLiteral("public_key"), key);
            return TestResponse::success();
        });

    server.route("GET", QStringLiteral("/get_public_key/<id>"), TestAccess::User,
        [&server](const TestRequest &request) {
            // argInt(0) is the <id> in the path, so the key of any account can be read, not just
            // the caller's own.
            const TestUser *user = server.accounts().find(request.argInt(0));
            if (!user)
                return refused(404, QStringLiteral("user_not_found"));
            // If the profile holds no key, the value is undefined and the answer is an object
            // without "public_key", not an error.
            return TestResponse::json(QJsonObject {
                { QStringLiteral("public_key"), user->profile.value(QLatin1String("public_key")) } });
        });

    server.route(
        "POST", QStringLiteral("/setup_recovery"), TestAccess::User, [&server](const TestRequest &request) {
            const QString hash = request.json().value(QLatin1String("recovery_hash")).toString();
            // /recover_account later compares this text literally, so requiring 64 lowercase
            // digits here also fixes the form the client has to send there.
            if (!isHex(hash, 64))
                return refused(400, QStringLiteral("invalid_recovery_hash"));
            server.accounts().find(*request.userId)->data.insert(QStringLiteral("recovery_hash"), hash);
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/set_encrypted_keys"), TestAccess::User,
        [&server](const TestRequest &request) {
            const QJsonValue blob = request.json().value(QLatin1String("encrypted_keys"));
            // Only a non-empty string is required. The content is stored as sent and is not
            // examined.
            if (!blob.isString() || blob.toString().isEmpty())
                return refused(400, QStringLiteral("encrypted_keys_required"));
            server.accounts().find(*request.userId)->data.insert(QStringLiteral("encrypted_keys"), blob);
            return TestResponse::success();
        });
}
