// Operations of groups and channels.
#include "core/net/api_client.h"

#include "core/core_log.h"
#include "core/net/api_error.h"
#include "core/net/json_util.h"

#include <QDebug>

QCoro::Task<std::optional<QJsonObject>> ApiClient::getGroupByHandle(QString handle)
{
    try {
        const QString path = QStringLiteral("/groups/by_handle/") + pathSegment(handle);
        const QJsonValue answer = co_await get(path);
        if (answer.isNull())
            co_return std::nullopt;
        if (!answer.isObject())
            throw ApiError::notAnObject(answer, path);
        QJsonObject group = answer.toObject();
        group.insert(QStringLiteral("avatar_url"),
            normalizeMediaUrl(json::textOr(group, QLatin1StringView("avatar_url"))));
        co_return group;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: Ошибка получения группы по handle:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<QJsonArray> ApiClient::getMyGroups()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/groups/my"));
        if (!answer.isArray())
            co_return QJsonArray();
        for (const QJsonValue &group : answer.toArray()) {
            if (!group.isObject())
                co_return QJsonArray();
        }
        co_return normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    } catch (const std::exception &) {
        // Callers take a failure for a user without groups.
    }
    co_return QJsonArray();
}

QCoro::Task<QJsonArray> ApiClient::getGroupMembers(qint64 groupId)
{
    try {
        const QJsonValue answer = co_await get(
            QStringLiteral("/groups/") + QString::number(groupId) + QStringLiteral("/members"));
        co_return normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "ApiClient: the members of group" << groupId
                                    << "could not be read:" << e.what();
    }
    co_return QJsonArray();
}
