// Operations of device linking: the server keeps a session per linking
// attempt and relays the sealed key between the two devices of one account.
#include "core/net/api_client.h"

#include "core/core_log.h"

#include <QDebug>

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

QCoro::Task<QJsonObject> ApiClient::initDeviceSync(QString sessionId, QString publicKey)
{
    QJsonObject body;
    body.insert(QStringLiteral("session_id"), sessionId);
    body.insert(QStringLiteral("public_key"), publicKey);
    try {
        const QJsonValue answer = co_await post(QStringLiteral("/sync/init"), body);
        co_return answer.toObject();
    } catch (const std::exception &e) {
        // The new device shows its code anyway; polling then never sees a key.
        qCWarning(lcCore).noquote() << "ApiClient: the linking session could not be opened:" << errorText(e);
    }
    co_return QJsonObject();
}

QCoro::Task<std::optional<QJsonObject>> ApiClient::pollDeviceSync(QString sessionId)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/sync/poll/") + pathSegment(sessionId));
        if (answer.isObject())
            co_return answer.toObject();
    } catch (const std::exception &) {
        // Polled every few seconds: the next poll tries again, and a log line
        // per tick would drown the log.
    }
    co_return std::nullopt;
}

QCoro::Task<void> ApiClient::completeDeviceSync(QString sessionId)
{
    try {
        ApiRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/sync/complete/") + pathSegment(sessionId);
        co_await send(std::move(request));
    } catch (const std::exception &e) {
        qCInfo(lcCore).noquote() << "ApiClient: the linking session could not be closed:" << errorText(e);
    }
}

QCoro::Task<std::optional<QJsonObject>> ApiClient::getSyncSession(QString sessionId)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/sync/get_session/") + pathSegment(sessionId));
        if (answer.isObject())
            co_return answer.toObject();
        qCWarning(lcCore, "ApiClient: the linking session answer is not a JSON object");
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the linking session could not be read:" << errorText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> ApiClient::sendSyncKey(
    QString sessionId, QString encryptedKey, QString ephemeralPublicKey)
{
    QJsonObject body;
    body.insert(QStringLiteral("encrypted_key"), encryptedKey);
    body.insert(QStringLiteral("ephemeral_public_key"), ephemeralPublicKey);
    const QJsonValue answer = co_await post(QStringLiteral("/sync/send/") + pathSegment(sessionId), body);
    if (!answer.isObject())
        throw ApiError::notAnObject(answer, QStringLiteral("/sync/send"));
    co_return answer.toObject();
}
