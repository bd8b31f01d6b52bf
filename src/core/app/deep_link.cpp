/*
 * Turns a link into the kind of thing to open plus its argument, and screens link texts that come
 * from outside. The two functions are separate steps: parse() compares the host only for sticker
 * packs and ignores which server a web link names, so an outside text goes through accepted()
 * first and its QUrl then to parse(). Nothing is looked up here.
 */
#include "core/app/deep_link.h"

#include "core/net/server_config.h"

#include <QStringList>

namespace {

// The path segments, each decoded on its own (so "a%2Fb" is one segment,
// "a/b"); "/a//b/" gives "a", "", "b", "".
QStringList pathSegments(const QUrl &link)
{
    QString path = link.path(QUrl::FullyEncoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    // Splitting an empty string would give one empty segment, so "" and "/" return an empty list,
    // which parse() tests with isEmpty().
    if (path.isEmpty())
        return {};
    QStringList segments = path.split(u'/');
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

const QLatin1String kStickerPack("stickerpack");

} // namespace

DeepLink DeepLink::parse(const QUrl &link)
{
    const QStringList segments = pathSegments(link);
    const bool isStickerLink = (link.scheme() == QLatin1String("velmora") && link.host() == kStickerPack)
        || (!segments.isEmpty() && segments.first() == kStickerPack);
    if (isStickerLink) {
        QString name;
        if (segments.size() >= 2)
            name = segments.at(1);
        else if (!segments.isEmpty() && segments.first() != kStickerPack)
            name = segments.first();
        if (!name.isEmpty())
            return { Kind::stickerPack, name, false };
    }
    // An empty handle would ask for the collection path instead of a user.
    if (segments.size() >= 2 && segments.first() == QLatin1String("user"))
        return segments.at(1).isEmpty() ? DeepLink {} : DeepLink { Kind::user, segments.at(1), false };
    if (segments.size() >= 2 && segments.first() == QLatin1String("group")) {
        if (segments.at(1).isEmpty())
            return {};
        return { Kind::group, segments.at(1),
            segments.size() >= 3 && segments.at(2) == QLatin1String("interactive") };
    }
    return {};
}

QUrl DeepLink::accepted(const QString &text, const ServerConfig &server)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A text without a scheme, such as "user/anna", parses as a relative URL and is refused.
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("velmora"))
        return url;
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    const auto ours = [&url](const QString &host) {
        // Without the empty check, an unset server host would match a link that has no host.
        return !host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0;
    };
    if (web && (ours(server.host()) || ours(server.publicLinkBase.host())))
        return url;
    return {};
}
