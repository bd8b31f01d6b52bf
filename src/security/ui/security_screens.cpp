#include "security/ui/security_screens.h"

#include "core/ui/navigation/placeholder_screen.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/status_screen_route.h"
#include "security/ui/login_screen.h"
#include "security/ui/status_screen.h"

void registerSecurityScreens()
{
    ScreenRegistry::add(QStringLiteral("StatusScreen"), [](const QVariantMap &arguments) -> QWidget * {
        const StatusScreenArguments a = StatusScreenArguments::fromMap(arguments);
        return new StatusScreen(a.type, a.reason, a.until, a.updateUrl);
    });
    ScreenRegistry::add(
        QStringLiteral("LoginScreen"), [](const QVariantMap &) -> QWidget * { return new LoginScreen; });
    if (!ScreenRegistry::contains(QStringLiteral("AccountRecoveryScreen"))) {
        ScreenRegistry::add(QStringLiteral("AccountRecoveryScreen"), [](const QVariantMap &) -> QWidget * {
            return new PlaceholderScreen(QStringLiteral("AccountRecoveryScreen"));
        });
    }
}
