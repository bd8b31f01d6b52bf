#include "core/ui/navigation/status_screen_route.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"

#include <QWidget>

bool showStatusScreen(AppContext &context, const StatusScreenArguments &arguments)
{
    Navigator *navigator = navigatorKey().currentState();
    if (!navigator)
        return false;
    navigator->pushAndRemoveAll(context.screens().create<StatusRoute>(arguments));
    return true;
}

void connectStatusScreen(AppContext &context)
{
    // The client belongs to the context, so the handler cannot outlive it.
    AppContext *owner = &context;
    context.api().setStatusHandler([owner](StatusType type, const QString &reason, const QString &until) {
        StatusScreenArguments arguments { type, std::nullopt, std::nullopt, std::nullopt };
        if (type == StatusType::banned) {
            arguments.reason = reason;
            // An absent end arrives as a null text and means a permanent ban.
            if (!until.isNull())
                arguments.until = until;
        }
        showStatusScreen(*owner, arguments);
    });
}
