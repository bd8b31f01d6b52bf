/*
 * Fills the ScreenRegistry with factories that build a new widget on each call. The status screen
 * takes its values from the argument map; the other factories ignore it.
 */
#include "security_screens.h"

#include "login_screen.h"
#include "placeholder_screen.h"
#include "screen_registry.h"
#include "status_screen.h"
#include "status_screen_route.h"

void registerSecurityScreens()
{
    ScreenRegistry::add(QStringLiteral("StatusScreen"), [](const QVariantMap &arguments) -> QWidget * {
        const StatusScreenArguments a = StatusScreenArguments::fromMap(arguments);
        return new StatusScreen(a.type, a.reason, a.until, a.updateUrl);
    });
    ScreenRegistry::add(
        QStringLiteral("LoginScreen"), [](const QVariantMap &) -> QWidget * { return new LoginScreen; });
    // A recovery screen that is already registered is kept; the placeholder only fills a gap.
    if (!ScreenRegistry::contains(QStringLiteral("AccountRecoveryScreen"))) {
        ScreenRegistry::add(QStringLiteral("AccountRecoveryScreen"), [](const QVariantMap &) -> QWidget * {
            return new PlaceholderScreen(QStringLiteral("AccountRecoveryScreen"));
        });
    }
}
