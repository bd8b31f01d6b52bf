/*
 * Hands an address to the desktop and turns a failed launch into UrlLaunchError.
 */
#include "platform/desktop_url_launcher.h"

#include <QDesktopServices>

void DesktopUrlLauncher::openExternal(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        throw UrlLaunchError("DesktopUrlLauncher: no application opened " + url.toString().toStdString());
}
