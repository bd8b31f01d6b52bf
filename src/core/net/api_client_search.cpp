// Operations of the global search.
#include "core/net/api_client.h"

#include "core/net/json_util.h"

QCoro::Task<QJsonArray> ApiClient::searchUsers(QString text)
{
    try {
        const QJsonValue answer = co_await get(QStringLiteral("/search/") + pathSegment(text));
        if (!answer.isArray())
            co_return QJsonArray();
        QJsonArray hits = answer.toArray();
        for (qsizetype i = 0; i < hits.size(); ++i) {
            // An item that is no object stays as it came: the page skips it.
            if (!hits.at(i).isObject())
                continue;
            QJsonObject hit = hits.at(i).toObject();
            hit.insert(QStringLiteral("avatar_url"),
                normalizeMediaUrl(json::toText(hit.value(QLatin1String("avatar_url")))));
            hits.replace(i, hit);
        }
        co_return hits;
    } catch (const std::exception &) {
        // No hits: the page shows its other section or its view for none.
    }
    co_return QJsonArray();
}
