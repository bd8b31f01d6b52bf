#include "security/ui/security_screens.h"

#include "core/app/screen_registry.h"
#include "core/app/status_screen_arguments.h"
#include "security/ui/account_recovery_screen.h"
#include "security/ui/login_screen.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/sessions_screen.h"
#include "security/ui/status_screen.h"

void registerSecurityScreens(ScreenRegistry &screens)
{
    screens.add(
        QStringLiteral("StatusScreen"), [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            return new StatusScreen(context, StatusScreenArguments::fromMap(arguments));
        });
    screens.add(QStringLiteral("LoginScreen"),
        [](AppContext &context, const QVariantMap &) -> QWidget * { return new LoginScreen(context); });
    screens.add(
        QStringLiteral("RecoveryMethodsScreen"), [](AppContext &context, const QVariantMap &) -> QWidget * {
            return new RecoveryMethodsScreen(context);
        });
    screens.add(
        QStringLiteral("AccountRecoveryScreen"), [](AppContext &context, const QVariantMap &) -> QWidget * {
            return new AccountRecoveryScreen(context);
        });
    screens.add(QStringLiteral("SessionsScreen"),
        [](AppContext &context, const QVariantMap &) -> QWidget * { return new SessionsScreen(context); });
}
