#include "core/ui/navigation/status_screen_route.h"

#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"

#include <QWidget>

bool showStatusScreen(const StatusScreenArguments &arguments)
{
    Navigator *navigator = navigatorKey().currentState();
    if (!navigator)
        return false;
    navigator->pushAndRemoveAll(ScreenRegistry::create(QStringLiteral("StatusScreen"), arguments.toMap()));
    return true;
}

void connectStatusScreen(ApiClient &api)
{
    api.setStatusHandler([](StatusType type, const QString &reason, const QString &until) {
        StatusScreenArguments arguments { type, std::nullopt, std::nullopt, std::nullopt };
        if (type == StatusType::banned) {
            arguments.reason = reason;
            // An absent end arrives as a null text and means a permanent ban.
            if (!until.isNull())
                arguments.until = until;
        }
        showStatusScreen(arguments);
    });
}
