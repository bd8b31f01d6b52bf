/*
 * Takes the stored call out of the preferences, checks it step by step and pushes a call route
 * once all checks pass. The entry is removed right after it is read, so a call that fails a later
 * check is lost and not tried again. Text that does not parse is logged; the other early returns
 * are silent.
 */
#include "profile/ui/open_pending_call.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "platform/preferences.h"
#include "profile/profile_log.h"

#include <QDebug>
#include <QJsonDocument>

void openPendingCall(AppContext &context)
{
    const QString key = QStringLiteral("pending_call");
    Preferences &preferences = context.preferences();
    const std::optional<QString> stored = preferences.getString(key);
    if (!stored)
        return;
    preferences.remove(key);
    const std::optional<QJsonObject> call = json::parseObject(stored->toUtf8());
    if (!call) {
        qCWarning(lcProfile, "Ошибка парсинга pending_call JSON: not a JSON object");
        return;
    }
    // "{}" parses without error, but would open a call from id 0 under the placeholder name.
    if (call->isEmpty())
        return;
    if (!context.session().myId)
        return;
    Navigator *navigator = navigatorKey().currentState();
    if (!navigator)
        return;
    CallScreenArguments arguments;
    // A sender_id that yields no integer becomes 0 and does not stop the call from opening.
    arguments.targetId = json::toInt(call->value(QLatin1String("sender_id"))).value_or(0);
    arguments.peerName = json::textOr(*call, QLatin1StringView("sender_name"), QStringLiteral("Абонент"));
    arguments.peerAvatarUrl = json::textOr(*call, QLatin1StringView("sender_avatar"));
    const QJsonValue video = call->value(QLatin1String("is_video"));
    arguments.isVideo = json::isTrue(video) || json::isTrueText(video);
    arguments.isIncoming = true;
    arguments.socket = &context.socket();
    // The whole map goes along too, so the screen can read entries not picked out above.
    arguments.callData = *call;
    navigator->push(context.screens().create<CallRoute>(arguments));
}
