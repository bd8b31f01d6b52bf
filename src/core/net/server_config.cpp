/*
 * Works out the server's addresses from the environment or the build settings and derives the API,
 * link and socket addresses from them. Both factories end in forOrigin, which cuts the given
 * addresses down to bare origins; the text and socket methods build on that and append their own
 * paths.
 */
#include "core/net/server_config.h"

#include <QUrlQuery>

#ifndef VELMORA_DEFAULT_SERVER_URL
// A definition given by the build wins over this one, and a non-empty environment variable wins
// over both.
#define VELMORA_DEFAULT_SERVER_URL "https://velmora.app"
#endif
#ifndef VELMORA_PUBLIC_LINK_BASE
#define VELMORA_PUBLIC_LINK_BASE ""
#endif
#ifndef VELMORA_LEGACY_HTTP_ADDRESSES
#define VELMORA_LEGACY_HTTP_ADDRESSES ""
#endif

namespace {

QUrl bareOrigin(const QUrl &url)
{
    // Keeps scheme, host and port: host:8443/app?x=1 becomes host:8443, so paths can be appended
    // later without doubling.
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

ServerConfig ServerConfig::forOrigin(const QUrl &origin, const QUrl &publicLinkBase)
{
    ServerConfig config;
    config.origin = bareOrigin(origin);
    const QUrl linkBase = bareOrigin(publicLinkBase);
    // A relative text or another scheme cannot start a web link, so the origin is used instead.
    const bool usable = linkBase.isValid() && !linkBase.host().isEmpty()
        && (linkBase.scheme() == QLatin1String("https") || linkBase.scheme() == QLatin1String("http"));
    config.publicLinkBase = usable ? linkBase : config.origin;
    config.legacyHttpAddresses
        = QString::fromUtf8(VELMORA_LEGACY_HTTP_ADDRESSES).split(u',', Qt::SkipEmptyParts);
    return config;
}

ServerConfig ServerConfig::fromEnvironment()
{
    const QByteArray fromEnv = qgetenv("VELMORA_SERVER_URL");
    // An empty variable counts as unset, since qgetenv gives an empty array for both.
    const QUrl url(QString::fromUtf8(fromEnv.isEmpty() ? QByteArray(VELMORA_DEFAULT_SERVER_URL) : fromEnv));
    const QByteArray linkFromEnv = qgetenv("VELMORA_PUBLIC_LINK_BASE");
    const QUrl linkBase(
        QString::fromUtf8(linkFromEnv.isEmpty() ? QByteArray(VELMORA_PUBLIC_LINK_BASE) : linkFromEnv));
    return forOrigin(url, linkBase);
}

QString ServerConfig::originText() const
{
    return origin.toString(QUrl::StripTrailingSlash);
}

QString ServerConfig::publicLinkText() const
{
    return publicLinkBase.toString(QUrl::StripTrailingSlash);
}

QString ServerConfig::apiBase() const
{
    return originText() + QStringLiteral("/api");
}

QUrl ServerConfig::socketUrl(qint64 userId, const QString &token) const
{
    QUrl url = origin;
    url.setScheme(origin.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws/") + QString::number(userId));
    QUrlQuery query;
    // Encoded beforehand so that characters with a meaning in a query stay part of the token:
    // "a+b" goes out as "a%2Bb".
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}
