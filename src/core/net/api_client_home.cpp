// Operations of home and search.
#include "core/net/api_client.h"

#include "core/net/json_util.h"

QCoro::Task<std::optional<QJsonObject>> ApiClient::getUserByHandle(QString handle)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/get_user_by_handle/") + pathSegment(handle));
        if (!answer.isObject() || answer.toObject().isEmpty())
            co_return std::nullopt;
        QJsonObject user = answer.toObject();
        for (const char *key : { "avatar_url", "banner_url" }) {
            const QLatin1String field(key);
            user.insert(field, normalizeMediaUrl(json::toText(user.value(field))));
        }
        co_return user;
    } catch (const std::exception &) {
        // Not found and unreachable look the same to the caller.
    }
    co_return std::nullopt;
}
