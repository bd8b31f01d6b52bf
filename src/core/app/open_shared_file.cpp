/*
 * Opens a shared file outside the client and reports the outcome as a bool. The row's address is
 * normalised, then filtered, and only a non-empty result reaches the launcher. Both a refused
 * address and a UrlLaunchError are logged and answered with false; other exceptions pass to the
 * caller.
 */
#include "core/app/open_shared_file.h"

#include "core/app/app_context.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/store/media_items.h"
#include "platform/url_launcher.h"

bool openSharedFile(AppContext &context, const QJsonObject &item, const QString &who)
{
    const QUrl url
        = fileItemWebUrl(context.api().normalizeMediaUrl(json::textOr(item, QLatin1StringView("file_url"))));
    if (url.isEmpty()) {
        qCWarning(lcCore).noquote() << who + QStringLiteral(": a file address that is no web address is not opened");
        return false;
    }
    try {
        context.urlLauncher().openExternal(url);
        return true;
    } catch (const UrlLaunchError &error) {
        qCWarning(lcCore).noquote() << who + QStringLiteral(": the file could not be opened:") << error.what();
        return false;
    }
}
