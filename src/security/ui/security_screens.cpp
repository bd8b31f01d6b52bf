/*
 * Ties each route type to a factory that builds its screen when the route is created, so
 * registering builds no widget. The app context reaches a factory at call time and the lambdas
 * capture nothing. Each returns a new screen without a parent, so placing and owning it falls to
 * the caller.
 */
#include "security/ui/security_screens.h"

#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "security/security_routes.h"
#include "security/ui/account_recovery_screen.h"
#include "security/ui/login_screen.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/sessions_screen.h"
#include "security/ui/status_screen.h"

void registerSecurityScreens(ScreenRegistry &screens)
{
    // The one route here whose arguments are passed on; the other factories take an empty argument
    // type and ignore it.
    screens.add<StatusRoute>([](AppContext &context, const StatusScreenArguments &arguments) -> QWidget * {
        return new StatusScreen(context, arguments);
    });
    screens.add<LoginRoute>(
        [](AppContext &context, const NoScreenArguments &) -> QWidget * { return new LoginScreen(context); });
    screens.add<RecoveryMethodsRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new RecoveryMethodsScreen(context);
    });
    screens.add<AccountRecoveryRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new AccountRecoveryScreen(context);
    });
    screens.add<SessionsRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new SessionsScreen(context);
    });
}
