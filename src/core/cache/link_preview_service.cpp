/*
 * Fetches web pages, reads a short preview from their tags and remembers the outcome by address.
 * request() queues an address and startWaiting(), run from the event loop, launches a
 * requestTask() for each free slot; the task awaits fetch(), signals the result and calls
 * startWaiting() again to refill the slot. fetch() may also be awaited directly, which bypasses
 * the queue and its limit. After a wait, the coroutines ask their guard and m_dying before they
 * touch a member.
 */
#include "core/cache/link_preview_service.h"

#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/web_fetch.h"
#include "core/core_log.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

const QByteArray LinkPreviewService::kUserAgent
    = QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/122.0.0.0 Safari/537.36");
const QByteArray LinkPreviewService::kAcceptLanguage
    = QByteArrayLiteral("ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7");
const QByteArray LinkPreviewService::kUserAgentSetting
    = QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/58.0.3029.110 Safari/537.3");

namespace {

// Named and numbered character references; the rest stays as written.
QString decodeEntities(const QString &text)
{
    // Without an ampersand there is nothing to decode, so the expression is not run.
    if (!text.contains(u'&'))
        return text;
    static const QHash<QString, QString> named {
        { QStringLiteral("amp"), QStringLiteral("&") },
        { QStringLiteral("lt"), QStringLiteral("<") },
        { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("quot"), QStringLiteral("\"") },
        { QStringLiteral("apos"), QStringLiteral("'") },
        { QStringLiteral("nbsp"), QStringLiteral(" ") },
        { QStringLiteral("mdash"), QStringLiteral("—") },
        { QStringLiteral("ndash"), QStringLiteral("–") },
        { QStringLiteral("laquo"), QStringLiteral("«") },
        { QStringLiteral("raquo"), QStringLiteral("»") },
        { QStringLiteral("hellip"), QStringLiteral("…") },
    };
    // The digit limits keep toUInt() from overflowing, but not within Unicode: "&#9999999;"
    // matches here and is turned down by the range check below.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z]{2,8});"));
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    // One pass over the original text, whose output is not scanned again: "&amp;lt;" becomes
    // "&lt;", not "<".
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(at, match.capturedStart() - at);
        const QString name = match.captured(1);
        // Starts as the reference itself, so an unknown name or a refused number is copied through
        // unchanged.
        QString replacement = match.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            // "#x41" is read from its third character in base 16 and "#65" from its second in base
            // 10; both give 65, the letter A.
            const uint code = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X')
                ? name.mid(2).toUInt(&ok, 16)
                : name.mid(1).toUInt(&ok, 10);
            // Only characters a text may hold: no NUL, no surrogates.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (const auto found = named.constFind(name.toLower()); found != named.constEnd()) {
            replacement = *found;
        }
        out += replacement;
        at = match.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// Turns raw tag text into one display line. Entities are decoded before spaces are collapsed, so a
// line break written as "&#10;" becomes a plain space too. The ellipsis comes on top of the limit:
// with maxChars 300 a cut text has at most 301 characters.
QString clean(const QString &raw, qsizetype maxChars)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = decodeEntities(raw);
    text.replace(spaces, QStringLiteral(" "));
    text = text.trimmed();
    if (text.size() > maxChars)
        text = text.left(maxChars).trimmed() + QStringLiteral("…");
    return text;
}

// Finds the page's charset name: the Content-Type header wins over the page's own declaration, and
// utf-8 is the fallback.
QString charsetOf(const QByteArray &contentType, const QByteArray &html)
{
    static const QRegularExpression inType(
        QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_.:-]+)"), QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the bytes can be searched before their real
    // charset is known.
    QRegularExpressionMatch match = inType.match(QString::fromLatin1(contentType));
    if (match.hasMatch())
        return match.captured(1);
    // <meta charset="…"> or the http-equiv form, near the start as pages put it.
    match = inType.match(QString::fromLatin1(html.left(4096)));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("utf-8");
}

QString decodeText(const QByteArray &html, const QString &charset)
{
    QStringDecoder decoder(charset.toLatin1().constData());
    // A charset name Qt has no decoder for still gives text, read as UTF-8.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(html);
}

} // namespace

LinkPreviewService::LinkPreviewService(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_network(new QNetworkAccessManager(this))
{ }

LinkPreviewService::~LinkPreviewService()
{
    // What still waits for a transfer ends now, finding its owner going.
    m_dying = true;
    // m_dying has to be set before this call: a coroutine resumed by the abort may still find its
    // guard alive, and then only the flag keeps it from storing results or emitting signals.
    webfetch::abortAll(*m_network);
}

// Collects the meta tags into a map first, then fills each field from the first key in its list
// that has text. It uses no member state, so it can run without a service.
std::optional<LinkPreview> LinkPreviewService::parse(
    const QByteArray &html, const QByteArray &contentType, const QUrl &base)
{
    const QString text = decodeText(html, charsetOf(contentType, html));

    static const QRegularExpression metaTag(
        QStringLiteral("<meta\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    // Groups 2, 3 and 4 are the double-quoted, single-quoted and bare forms of a value; the one
    // that matched is picked below.
    static const QRegularExpression attribute(
        QStringLiteral("([A-Za-z_:-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    QHash<QString, QString> tags; // property or name, lower-cased -> content; the first one stands
    QRegularExpressionMatchIterator metas = metaTag.globalMatch(text);
    while (metas.hasNext()) {
        const QString attributes = metas.next().captured(1);
        QString key;
        QString content;
        bool hasContent = false;
        QRegularExpressionMatchIterator attrs = attribute.globalMatch(attributes);
        while (attrs.hasNext()) {
            const QRegularExpressionMatch a = attrs.next();
            const QString name = a.captured(1).toLower();
            const QString value = !a.captured(2).isNull() ? a.captured(2)
                : !a.captured(3).isNull()                 ? a.captured(3)
                                                          : a.captured(4);
            // The first non-empty property or name in a tag becomes its key, whichever of the two
            // it is.
            if ((name == QLatin1String("property") || name == QLatin1String("name")) && key.isEmpty())
                key = value.trimmed().toLower();
            else if (name == QLatin1String("content")) {
                content = value;
                hasContent = true;
            }
        }
        if (!key.isEmpty() && hasContent && !tags.contains(key))
            tags.insert(key, content);
    }
    // An empty value counts as missing: with og:title empty and twitter:title "News", the title is
    // "News".
    auto first = [&tags](std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            const QString value = tags.value(QLatin1String(key)).trimmed();
            if (!value.isEmpty())
                return value;
        }
        return QString();
    };

    LinkPreview preview;
    preview.url = base.toString();
    preview.title = clean(first({ "og:title", "twitter:title" }), kMaxTitleChars);
    // The title element is consulted only when the tags gave no title; without a match captured(1)
    // is empty and the title stays empty.
    if (preview.title.isEmpty()) {
        static const QRegularExpression titleTag(
            QStringLiteral("<title\\b[^>]*>([^<]*)</title>"), QRegularExpression::CaseInsensitiveOption);
        preview.title = clean(titleTag.match(text).captured(1), kMaxTitleChars);
    }
    preview.description
        = clean(first({ "og:description", "twitter:description", "description" }), kMaxDescriptionChars);
    preview.siteName = clean(first({ "og:site_name" }), kMaxTitleChars);
    // Only entities are decoded here ("a=1&amp;b=2" becomes "a=1&b=2"). clean() would shorten a
    // long address and break it.
    const QString image
        = decodeEntities(first({ "og:image", "og:image:url", "twitter:image", "twitter:image:src" }));
    if (!image.isEmpty()) {
        // An absolute address passes through unchanged and a relative one is completed from the
        // page's. A scheme other than http or https leaves imageUrl empty, while the text of the
        // preview still stands.
        const QUrl resolved = base.resolved(QUrl(image));
        const QString scheme = resolved.scheme().toLower();
        if (resolved.isValid() && !resolved.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            preview.imageUrl = resolved.toString();
    }
    // A picture or a site name alone does not make a preview.
    if (preview.title.isEmpty() && preview.description.isEmpty())
        return std::nullopt;
    return preview;
}

// Returns a pointer into m_entries, good only until the hash next changes, so callers must not
// hold it across a wait. The age limit is inclusive: an entry stored at 1000 with maxAge 60000 is
// fresh at 61000 and stale at 61001. Stale entries stay until a new fetch overwrites them.
const LinkPreviewService::Entry *LinkPreviewService::fresh(
    const QString &url, std::chrono::milliseconds maxAge) const
{
    const auto it = m_entries.constFind(url);
    if (it == m_entries.constEnd() || m_clock.nowMs() - it->fetchedAtMs > maxAge.count())
        return nullptr;
    return &*it;
}

LinkPreviewService::State LinkPreviewService::state(
    const QString &url, std::chrono::milliseconds maxAge) const
{
    if (const Entry *entry = fresh(url, maxAge))
        return entry->preview ? State::Ready : State::Failed;
    // Only request() fills m_loading, so an address fetched directly through fetch() reads as
    // Unknown until its result is stored.
    return m_loading.contains(url) ? State::Loading : State::Unknown;
}

// Gives none both for a remembered failure and for an unknown address; state() tells the two
// apart.
std::optional<LinkPreview> LinkPreviewService::cached(
    const QString &url, std::chrono::milliseconds maxAge) const
{
    const Entry *entry = fresh(url, maxAge);
    return entry ? entry->preview : std::nullopt;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetch(
    QString url, std::chrono::milliseconds maxAge)
{
    if (const Entry *entry = fresh(url, maxAge))
        co_return entry->preview;

    webfetch::Options options;
    options.maxBytes = kMaxPageBytes;
    options.timeLimitMs = m_timeLimitMs;
    options.headers = { { "User-Agent", kUserAgent }, { "Accept-Language", kAcceptLanguage } };
    // Taken before the wait, since afterwards this object may be gone and only the guard may be
    // asked.
    const LifeGuard guard(this);
    const webfetch::Result result = co_await webfetch::get(*m_network, m_clock, QUrl(url), options);
    // The order matters: m_dying is a member and may be read only once the guard says the object
    // is alive.
    if (!guard.alive() || m_dying)
        co_return std::nullopt;

    std::optional<LinkPreview> preview;
    // A page sent without a type is parsed anyway. A stated type must contain "html", which lets
    // "application/xhtml+xml" through and stops "application/pdf".
    const QByteArray type = result.contentType.toLower();
    if (!result.ok) {
        qCInfo(lcCore).noquote() << "LinkPreviewService: no preview:" << result.error;
    } else if (!type.isEmpty() && !type.contains("html")) {
        qCInfo(lcCore).noquote() << "LinkPreviewService: no preview: not a page:" << type;
    } else {
        // Relative picture addresses are resolved against the address the redirects ended at.
        preview
            = parse(result.body, result.contentType, result.finalUrl.isValid() ? result.finalUrl : QUrl(url));
        // The preview carries the address asked for, the same one that keys m_entries and goes out
        // in the signals.
        if (preview)
            preview->url = url;
    }
    // The age counts from the end of the fetch, not from its start.
    m_entries.insert(url, Entry { m_clock.nowMs(), preview });
    co_return preview;
}

void LinkPreviewService::request(const QString &url, std::chrono::milliseconds maxAge)
{
    if (url.isEmpty() || m_loading.contains(url) || fresh(url, maxAge))
        return;
    m_loading.insert(url);
    m_waiting.push_front({ url, maxAge });
    // With 32 addresses waiting, the 33rd pushes out the oldest. The dropped one gets no signal,
    // but leaving m_loading lets it be requested again.
    if (m_waiting.size() > size_t(kMaxWaiting)) {
        // Asked for longest ago: its row has most likely gone from the screen.
        m_loading.remove(m_waiting.back().url);
        m_waiting.pop_back();
    }
    // Fetches start from the event loop, never inside the caller's paint.
    if (!m_startQueued) {
        // Many requests in one paint share a single timer shot.
        m_startQueued = true;
        QTimer::singleShot(0, this, &LinkPreviewService::startWaiting);
    }
}

void LinkPreviewService::startWaiting()
{
    m_startQueued = false;
    while (m_fetching < kMaxFetches && !m_waiting.empty() && !m_dying) {
        // Copied and popped before the task starts, because a task that finishes at once calls
        // startWaiting() again and changes the queue.
        const Waiting next = m_waiting.front();
        m_waiting.pop_front();
        // Counted before the task starts: when a fresh result already exists the task may finish
        // inside detach() and lower the count there.
        ++m_fetching;
        detach(requestTask(next.url, next.maxAge), QStringLiteral("LinkPreviewService: request"));
    }
}

QCoro::Task<void> LinkPreviewService::requestTask(QString url, std::chrono::milliseconds maxAge)
{
    const LifeGuard guard(this);
    const std::optional<LinkPreview> preview = co_await fetch(url, maxAge);
    if (!guard.alive() || m_dying)
        co_return;
    // The slot and the loading mark are released before the signal, so a receiver that calls
    // state() or request() sees the address as settled.
    --m_fetching;
    m_loading.remove(url);
    if (preview)
        Q_EMIT previewReady(url);
    else
        Q_EMIT previewFailed(url);
    startWaiting();
}
