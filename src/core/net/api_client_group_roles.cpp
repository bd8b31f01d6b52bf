// A group's custom roles and its audit log.
#include "core/net/api_client.h"

namespace {

// The tail is appended as it stands and needs its own leading slash: group 7 with "/roles" gives
// "/groups/7/roles".
QString groupPath(qint64 groupId, QLatin1StringView tail)
{
    return QStringLiteral("/groups/") + QString::number(groupId) + tail;
}

} // namespace

// The answer is passed on unchecked, so its shape is the caller's to test; failures are thrown.
QCoro::Task<QJsonValue> ApiClient::getGroupRoles(qint64 groupId)
{
    co_return co_await get(groupPath(groupId, QLatin1StringView("/roles")));
}

QCoro::Task<void> ApiClient::createGroupRole(qint64 groupId, QJsonObject role)
{
    co_await post(groupPath(groupId, QLatin1StringView("/roles")), std::move(role));
}

QCoro::Task<void> ApiClient::deleteGroupRole(qint64 groupId, qint64 roleId)
{
    // This tail ends in a slash so that the role id can follow: group 7 and role 3 give
    // "/groups/7/roles/3".
    co_await del(groupPath(groupId, QLatin1StringView("/roles/")) + QString::number(roleId));
}

QCoro::Task<QJsonValue> ApiClient::getGroupAuditLog(qint64 groupId)
{
    co_return co_await get(groupPath(groupId, QLatin1StringView("/audit_logs")));
}
