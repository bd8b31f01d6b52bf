/*
 * Fetches GIF addresses from a web service whose base address and key come from the preferences.
 * Trending and search differ only in the URL they build; both go through fetch, which hands the
 * body to parseAnswer. A failed request or an unusable answer gives nullopt, while an answer with
 * no GIFs gives an empty list.
 */
#include "conversation/gif_search_client.h"

#include "conversation/conversation_log.h"
#include "platform/preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
constexpr int kTimeoutMs = 15000;
} // namespace

GifServiceSettings GifServiceSettings::fromPreferences(const Preferences &preferences)
{
    GifServiceSettings settings;
    settings.serviceUrl = QUrl(preferences.getString(QStringLiteral("gif_service_url"))
                                   .value_or(QString::fromLatin1(kDefaultServiceUrl)));
    // The environment variable counts only when the preferences return no key; if it is unset too,
    // the key is empty.
    settings.apiKey = preferences.getString(QStringLiteral("gif_api_key"))
                          .value_or(qEnvironmentVariable("VELMORA_GIF_API_KEY"));
    return settings;
}

namespace {
QString encoded(const QString &text)
{
    // Percent-encoding yields pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

QUrl GifServiceSettings::trendingUrl() const
{
    // The leading slash makes the path absolute: any path in the service address is replaced, not
    // extended.
    QUrl url = serviceUrl.resolved(QUrl(QStringLiteral("/v1/gifs/trending")));
    url.setQuery(QStringLiteral("api_key=") + encoded(apiKey) + QStringLiteral("&limit=")
        + QString::number(GifSearchClient::kLimit));
    return url;
}

QUrl GifServiceSettings::searchUrl(const QString &text) const
{
    // Encoded by hand, and joined without QString::arg (whose markers the
    // encoded text may hold): a "+" or "&" typed in the query must reach the
    // service as itself.
    QUrl url = serviceUrl.resolved(QUrl(QStringLiteral("/v1/gifs/search")));
    // For example, "a&b" goes out as q=a%26b; left bare, the "&" would end the value after "a".
    url.setQuery(QStringLiteral("api_key=") + encoded(apiKey) + QStringLiteral("&q=") + encoded(text)
        + QStringLiteral("&limit=") + QString::number(GifSearchClient::kLimit));
    return url;
}

GifSearchClient::GifSearchClient(GifServiceSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(std::make_shared<QNetworkAccessManager>())
{ }

GifSearchClient::~GifSearchClient() = default;

QCoro::Task<std::optional<QStringList>> GifSearchClient::trending()
{
    // fetch holds its own share of the network manager, so a running request outlives this client;
    // destroying the manager would delete its replies.
    return fetch(m_network, m_settings.trendingUrl(), QStringLiteral("trending"));
}

QCoro::Task<std::optional<QStringList>> GifSearchClient::search(QString query)
{
    return fetch(m_network, m_settings.searchUrl(query), QStringLiteral("search"));
}

QCoro::Task<std::optional<QStringList>> GifSearchClient::fetch(
    std::shared_ptr<QNetworkAccessManager> network, QUrl url, QString what)
{
    QNetworkRequest request(url);
    // Limits the time without any data moving, not the whole transfer; when it runs out the reply
    // is aborted and takes the error path below.
    request.setTransferTimeout(kTimeoutMs);
    // Follows redirects, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The caller of get() owns the reply; the unique_ptr frees it on each way out, before the
    // manager goes.
    std::unique_ptr<QNetworkReply> reply(co_await network->get(request));
    // Reads 0 when no HTTP answer arrived, as after a failed connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The reply's own error text names the address, key and all: only the
    // error code and the status are logged.
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("GifSearchClient: %1 failed (network error %2, HTTP %3)")
                   .arg(what)
                   .arg(int(reply->error()))
                   .arg(status);
        co_return std::nullopt;
    }
    std::optional<QStringList> urls = parseAnswer(reply->readAll());
    if (!urls)
        qCWarning(lcConversation).noquote()
            << QStringLiteral("GifSearchClient: %1 answer is not a list of GIFs").arg(what);
    co_return urls;
}

std::optional<QStringList> GifSearchClient::parseAnswer(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Invalid JSON gives a null document, whose object is empty, so it ends in the same nullopt as
    // a missing "data".
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    QStringList urls;
    for (const QJsonValue &item : data.toArray()) {
        const QJsonValue images = item.toObject().value(QLatin1String("images"));
        const QJsonValue fixedHeight = images.toObject().value(QLatin1String("fixed_height"));
        // One entry without these objects rejects the whole answer, including the addresses
        // already gathered.
        if (!images.isObject() || !fixedHeight.isObject())
            return std::nullopt;
        urls.append(fixedHeight.toObject().value(QLatin1String("url")).toString());
    }
    return urls;
}
