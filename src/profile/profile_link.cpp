#include "profile/profile_link.h"

#include "core/net/server_config.h"

#include <QUrl>

#include <stdexcept>

namespace {

const QLatin1StringView kUserPath("/user/");

} // namespace

QString profileLink(const ServerConfig &server, const QString &handle, qint64 userId)
{
    return server.publicLinkText() + kUserPath + (handle.isEmpty() ? QString::number(userId) : handle);
}

bool isProfileCode(const ServerConfig &server, const QString &text)
{
    // The port (and any path) of the web address belongs to it: the local
    // server's links carry one.
    QString address = server.publicLinkText();
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        address.remove(0, scheme + 3);
    if (address.isEmpty())
        return false;
    return text.contains(address + kUserPath, Qt::CaseInsensitive);
}

QString handleOfProfileLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw std::invalid_argument("not a valid address");
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/"))
        throw std::invalid_argument("the address has no path");
    return path.section(QLatin1Char('/'), -1);
}
