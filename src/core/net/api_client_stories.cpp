// Operations of stories.
#include "core/net/api_client.h"

#include "core/net/json_util.h"

#include <QJsonArray>

// Addresses sit on two levels: "avatar_url" on each group and "media_url" on each of its items, so
// the list is normalized once outside and once per group.
QCoro::Task<QJsonArray> ApiClient::getStoriesFeed()
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/stories/feed"));
        QJsonArray groups = normalizeMediaList(answer, QLatin1StringView("avatar_url"));
        for (qsizetype i = 0; i < groups.size(); ++i) {
            QJsonObject group = groups.at(i).toObject();
            // An element that is no object becomes an empty one and fails this test too, so it
            // stays in the list unchanged.
            if (!group.value(QLatin1String("items")).isArray())
                continue;
            group.insert(QStringLiteral("items"),
                normalizeMediaList(group.value(QLatin1String("items")), QLatin1StringView("media_url")));
            groups.replace(i, group);
        }
        co_return groups;
    } catch (const std::exception &) {
        // The strip stays empty; the home list does not fail for it.
    }
    co_return QJsonArray();
}
