// Operations of the global search.
#include "core/net/api_client.h"

QCoro::Task<QJsonArray> ApiClient::searchUsers(QString text)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/search/") + pathSegment(text));
        // Items that are no object stay as they came: the page skips them.
        co_return normalizeMediaList(answer, QLatin1StringView("avatar_url"));
    } catch (const std::exception &) {
        // No hits: the page shows its other section or its view for none.
    }
    co_return QJsonArray();
}
