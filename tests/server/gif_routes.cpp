// A stand-in for the outside GIF search service, outside "/api":
//   GET "/v1/gifs/trending"  ?api_key&limit  20 GIFs
//   GET "/v1/gifs/search"    ?api_key&q&limit  4 GIFs matching q, with these
//                            words of q as switches: "nothing" (no GIFs),
//                            "broken" (an item without "images"), "fail" (502)
// Both answer 403 for another key and 400 for a limit other than 20 or a
// blank q. Every GIF's "images" → "fixed_height" → "url" is a picture served
// by this server's "/media/picture.png".
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

namespace {

QJsonObject gif(const TestServer &server, const QString &id)
{
    const QString url = server.origin().toString() + QStringLiteral("/media/picture.png?gif=") + id;
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("images"),
            QJsonObject {
                { QStringLiteral("fixed_height"),
                    QJsonObject { { QStringLiteral("url"), url }, { QStringLiteral("height"), 200 } } },
                { QStringLiteral("original"), QJsonObject { { QStringLiteral("url"), url } } } } },
    };
}

std::optional<TestResponse> refused(const TestRequest &request)
{
    if (request.query.queryItemValue(QStringLiteral("api_key")) != QLatin1String(TestServer::kGifApiKey))
        return TestResponse::error(403, QStringLiteral("invalid_api_key"));
    if (request.query.queryItemValue(QStringLiteral("limit")) != QLatin1String("20"))
        return TestResponse::error(400, QStringLiteral("limit_must_be_20"));
    return std::nullopt;
}

TestResponse answer(QJsonArray data)
{
    return TestResponse::json(QJsonObject { { QStringLiteral("data"), data },
        { QStringLiteral("pagination"), QJsonObject { { QStringLiteral("count"), data.size() } } } });
}

} // namespace

void registerGifRoutes(TestServer &server)
{
    server.webRoute("GET", QStringLiteral("/v1/gifs/trending"), [&server](const TestRequest &request) {
        if (std::optional<TestResponse> refusal = refused(request))
            return *refusal;
        QJsonArray data;
        for (int i = 0; i < 20; ++i)
            data.append(gif(server, QStringLiteral("trending%1").arg(i)));
        return answer(data);
    });
    server.webRoute("GET", QStringLiteral("/v1/gifs/search"), [&server](const TestRequest &request) {
        if (std::optional<TestResponse> refusal = refused(request))
            return *refusal;
        const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        if (q.trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("q_required"));
        if (q.contains(QLatin1String("fail")))
            return TestResponse::error(502, QStringLiteral("upstream_failed"));
        QJsonArray data;
        if (q.contains(QLatin1String("nothing")))
            return answer(data);
        for (int i = 0; i < 4; ++i)
            data.append(gif(
                server, QStringLiteral("%1-%2").arg(QString::fromLatin1(QUrl::toPercentEncoding(q))).arg(i)));
        if (q.contains(QLatin1String("broken")))
            data.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("no-images") } });
        return answer(data);
    });
}
