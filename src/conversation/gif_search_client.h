#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class Preferences;

// Where the outside GIF search service lives, and the key it wants. Both are
// settings ("gif_service_url", "gif_api_key"; the key may also come from
// VELMORA_GIF_API_KEY), so that tests and deployments point them elsewhere.
// The key is a secret of the deployment: it is never logged.
struct GifServiceSettings
{
    static constexpr const char *kDefaultServiceUrl = "https://api.giphy.com";

    QUrl serviceUrl; // the origin; the paths are "/v1/gifs/trending" and "/v1/gifs/search"
    QString apiKey;

    static GifServiceSettings fromPreferences(const Preferences &preferences);
    QUrl trendingUrl() const;
    QUrl searchUrl(const QString &query) const;
};

// The two requests of the GIF picker, on a plain network access manager of
// its own: no authorization header, no error mapping of the client's API.
// Each answer gives the GIFs' fixed-height addresses in the service's order,
// or none on any failure.
class GifSearchClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimit = 20;

    explicit GifSearchClient(GifServiceSettings settings, QObject *parent = nullptr);
    ~GifSearchClient() override;

    QCoro::Task<std::optional<QStringList>> trending();
    // The query goes as typed; the caller skips blank ones.
    QCoro::Task<std::optional<QStringList>> search(QString query);

    // "data" → each item's "images" → "fixed_height" → "url". An item without
    // them makes the whole answer a failure.
    static std::optional<QStringList> parseAnswer(const QByteArray &body);

private:
    static QCoro::Task<std::optional<QStringList>> fetch(
        std::shared_ptr<QNetworkAccessManager> network, QUrl url, QString what);

    GifServiceSettings m_settings;
    // Shared with running requests, so that a request outlives a closed picker.
    std::shared_ptr<QNetworkAccessManager> m_network;
};
