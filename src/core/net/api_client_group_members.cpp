// Operations of a group's member administration.
#include "core/net/api_client.h"

#include "core/core_log.h"

#include <QDebug>

namespace {

// The tail has to bring its own leading slash: group 7 with "/mute_member" gives
// "/groups/7/mute_member".
QString groupPath(qint64 groupId, const char *tail)
{
    return QStringLiteral("/groups/") + QString::number(groupId) + QLatin1String(tail);
}

} // namespace

QCoro::Task<void> ApiClient::changeGroupMemberRole(
    qint64 groupId, qint64 userId, QString role, std::optional<qint64> customRoleId)
{
    QJsonObject body;
    body.insert(QLatin1String("user_id"), userId);
    body.insert(QLatin1String("role"), role);
    // Without a custom role the key is still sent, as JSON null, because a default QJsonValue is
    // null.
    body.insert(QLatin1String("custom_role_id"), customRoleId ? QJsonValue(*customRoleId) : QJsonValue());
    co_await post(groupPath(groupId, "/change_role"), body);
}

QCoro::Task<void> ApiClient::muteGroupMember(qint64 groupId, qint64 userId, int durationMinutes)
{
    QJsonObject body;
    body.insert(QLatin1String("user_id"), userId);
    body.insert(QLatin1String("duration_minutes"), durationMinutes);
    co_await post(groupPath(groupId, "/mute_member"), body);
}

// The path is fixed here, so the group id travels in the body. An empty list is posted as an empty
// array.
QCoro::Task<void> ApiClient::addGroupMembers(qint64 groupId, QList<qint64> memberIds)
{
    QJsonArray members;
    for (qint64 id : memberIds)
        members.append(id);
    QJsonObject body;
    body.insert(QLatin1String("group_id"), groupId);
    body.insert(QLatin1String("members"), members);
    co_await post(QStringLiteral("/groups/add_members"), body);
}

// A failed request and an answer that is no list both end as an empty array, so the caller cannot
// tell them from a group without requests; only the log does.
QCoro::Task<QJsonArray> ApiClient::getJoinRequests(qint64 groupId)
{
    try {
        const QJsonValue answer = co_await get(groupPath(groupId, "/join_requests"));
        if (answer.isArray())
            co_return answer.toArray();
        qCInfo(lcCore).noquote() << "ApiClient: the join requests of group" << groupId << "are no list";
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the join requests of group" << groupId
                                    << "could not be read:" << e.what();
    }
    co_return QJsonArray();
}

QCoro::Task<void> ApiClient::resolveJoinRequest(qint64 groupId, qint64 requestId, bool accept)
{
    try {
        QJsonObject body;
        // The value of requestId goes out under the key "user_id".
        body.insert(QLatin1String("user_id"), requestId);
        body.insert(QLatin1String("accept"), accept);
        co_await post(groupPath(groupId, "/resolve_request"), body);
    } catch (const std::exception &e) {
        // The failure stops here and the task completes normally, so the caller does not learn
        // that the request is still open.
        qCWarning(lcCore).noquote() << "ApiClient: join request" << requestId << "of group" << groupId
                                    << "was not resolved:" << e.what();
    }
}
