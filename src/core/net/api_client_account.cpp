// Operations of the account itself: recovery with the phrase, the signed-in
// devices and the password change.
#include "core/net/api_client.h"

#include "core/core_log.h"

#include <QDebug>

namespace {

// Sends account requests through post() and get() and turns their outcome into something the
// caller can use. Failures take different routes: recoverAccount() lets them reach its caller as
// exceptions, while the session calls log them and give back an empty list or false.
// changePassword() goes through postAnsweringErrors(), which folds a failure into an object with
// text under "error", built by errorResult() when the server sent no object of its own.
QJsonObject errorResult(const QString &text)
{
    return QJsonObject { { QStringLiteral("error"), text } };
}

} // namespace

// Nothing is caught here, so a failed request throws to the caller. A list or plain text as the
// answer throws as well; a normal return means that an object arrived, possibly an empty one.
QCoro::Task<QJsonObject> ApiClient::recoverAccount(QString handle, QString recoveryKey, QString newPassword)
{
    QJsonObject body;
    body.insert(QStringLiteral("handle"), handle);
    body.insert(QStringLiteral("recovery_key"), recoveryKey);
    body.insert(QStringLiteral("new_password"), newPassword);
    const QJsonValue answer = co_await post(QStringLiteral("/recover_account"), body);
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, QStringLiteral("/recover_account"));
    co_return answer.toObject();
}

// An empty list can mean no sessions or a failed load; the failure shows in the log alone.
QCoro::Task<QJsonArray> ApiClient::getSessions()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/sessions"));
        if (answer.isArray())
            co_return answer.toArray();
        qCWarning(lcCore, "ApiClient: the sessions answer is not a list");
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the sessions could not be loaded:"
                                    << QString::fromUtf8(e.what());
    }
    co_return QJsonArray();
}

// True means that post() finished without throwing; the content of its answer is not looked at.
QCoro::Task<bool> ApiClient::revokeSession(qint64 sessionId)
{
    QJsonObject body;
    body.insert(QStringLiteral("session_id"), sessionId);
    try {
        co_await post(QStringLiteral("/sessions/revoke"), body);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: session" << sessionId
                                    << "could not be ended:" << QString::fromUtf8(e.what());
    }
    co_return false;
}

QCoro::Task<QJsonObject> ApiClient::changePassword(QString oldPassword, QString newPassword)
{
    QJsonObject body;
    body.insert(QStringLiteral("old_password"), oldPassword);
    body.insert(QStringLiteral("new_password"), newPassword);
    co_return co_await postAnsweringErrors(
        QStringLiteral("/change_password"), body, QStringLiteral("the password was not changed"));
}

QCoro::Task<QJsonObject> ApiClient::postAnsweringErrors(QString path, QJsonObject body, QString what)
{
    try {
        const QJsonValue answer = co_await post(path, body);
        if (answer.isObject())
            co_return answer.toObject();
        qCWarning(lcCore).noquote() << "ApiClient:" << what << "(the answer is not a JSON object)";
    } catch (const ApiError &error) {
        qCWarning(lcCore).noquote() << "ApiClient:" << what + QLatin1Char(':') << error.message();
        switch (error.kind()) {
        case ApiError::Kind::Status:
            // The refusal keeps the server's other fields. With {"error": "", "code": 5} the
            // caller gets "Unknown error" as the text and still sees code 5.
            if (error.body().isObject()) {
                QJsonObject refusal = error.body().toObject();
                const QJsonValue text = refusal.value(QLatin1String("error"));
                if (!text.isString() || text.toString().isEmpty())
                    refusal.insert(QStringLiteral("error"), QStringLiteral("Unknown error"));
                co_return refusal;
            }
            co_return errorResult(QStringLiteral("Network error"));
        case ApiError::Kind::Network:
        case ApiError::Kind::Timeout:
            co_return errorResult(QStringLiteral("Network error"));
        default:
            break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient:" << what + QLatin1Char(':') << QString::fromUtf8(e.what());
    }
    // Reached by an answer that is not an object, by the remaining ApiError kinds and by other
    // standard exceptions.
    co_return errorResult(QStringLiteral("Unknown error"));
}
