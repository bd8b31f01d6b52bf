#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <optional>

class Clock;
class QNetworkAccessManager;

// What a web page says about itself in its meta tags.
struct LinkPreview
{
    QString url; // the address asked for
    QString title;
    QString description;
    QString imageUrl; // absolute http(s), or empty
    QString siteName;
};

// The link-preview component: fetches a page with the browser-like request
// headers below, reads its title, description and picture from the Open
// Graph and Twitter meta tags (else the plain description tag and <title>),
// and keeps each result, a failure too, for the time the caller asks (a day
// for bubbles, an hour for the composer).
//
// A page is read only up to kMaxPageBytes (a larger one gives no preview),
// after at most five redirects, within the time limit (a setting; a stalled
// page gives no preview once it has passed). Only http and https pages are
// fetched, and never with the client's credentials.
//
// request() only notes the address: at most kMaxFetches pages are fetched
// at once, the latest asked for first, and of the addresses still waiting
// only the kMaxWaiting latest are kept (a list scrolled fast asks for many
// links it has already scrolled past; their rows ask again when shown).
class LinkPreviewService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;
    static constexpr int kDefaultTimeLimitMs = 10000;
    static constexpr qsizetype kMaxTitleChars = 300;
    static constexpr qsizetype kMaxDescriptionChars = 1000;
    static constexpr int kMaxFetches = 4;
    static constexpr int kMaxWaiting = 32;

    // The request's headers. The component's own user-agent setting stands
    // only where these headers name none, so it is never sent.
    static const QByteArray kUserAgent;
    static const QByteArray kAcceptLanguage;
    static const QByteArray kUserAgentSetting;

    enum class State { Unknown, Loading, Ready, Failed };

    LinkPreviewService(Clock &clock, QObject *parent = nullptr);
    ~LinkPreviewService() override;

    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    int timeLimitMs() const { return m_timeLimitMs; }

    // What is known of the address no older than maxAge.
    State state(const QString &url, std::chrono::milliseconds maxAge) const;
    std::optional<LinkPreview> cached(const QString &url, std::chrono::milliseconds maxAge) const;

    // Queues fetch() unless a fresh enough result is known or it is on its
    // way; previewReady or previewFailed tells when it is done. Cheap enough
    // to call while painting.
    void request(const QString &url, std::chrono::milliseconds maxAge);
    // The preview, from the cache when fresh enough; none when the page
    // gives none (the reason is logged). Never throws.
    QCoro::Task<std::optional<LinkPreview>> fetch(QString url, std::chrono::milliseconds maxAge);

    // Reads the meta tags of a page's text; none without a title or a
    // description. `base` resolves a relative picture address.
    static std::optional<LinkPreview> parse(
        const QByteArray &html, const QByteArray &contentType, const QUrl &base);

Q_SIGNALS:
    void previewReady(const QString &url);
    void previewFailed(const QString &url);

private:
    struct Entry
    {
        qint64 fetchedAtMs = 0;
        std::optional<LinkPreview> preview;
    };

    struct Waiting
    {
        QString url;
        std::chrono::milliseconds maxAge;
    };

    QCoro::Task<void> requestTask(QString url, std::chrono::milliseconds maxAge);
    void startWaiting();
    const Entry *fresh(const QString &url, std::chrono::milliseconds maxAge) const;

    Clock &m_clock;
    QNetworkAccessManager *m_network;
    bool m_dying = false;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    QHash<QString, Entry> m_entries;
    // Waiting or being fetched.
    QSet<QString> m_loading;
    // Latest first.
    std::deque<Waiting> m_waiting;
    int m_fetching = 0;
    bool m_startQueued = false;
};
