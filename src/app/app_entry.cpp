#include "app_entry.h"

#include "app_context.h"
#include "app_settings_provider.h"
#include "app_theme.h"
#include "home_screens.h"
#include "main_window.h"
#include "navigator.h"
#include "screen_registry.h"
#include "security_screens.h"
#include "security_services.h"
#include "status_screen_route.h"

#include <QApplication>

int velmoraAppMain(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    const std::unique_ptr<AppContext> context = AppContext::createForDesktop();
    installSecurityServices(*context);
    registerSecurityScreens();
    registerHomeScreens();
    connectStatusScreen(context->api());

    AppSettingsProvider &settings = AppSettingsProvider::instance();
    AppTheme::apply(AppTheme::fromSettings(settings));
    QObject::connect(&settings, &AppSettingsProvider::changed, &application,
                     [&settings] { AppTheme::apply(AppTheme::fromSettings(settings)); });

    MainWindow window;
    // The start-up sequence chooses the first screen; until it does, the login screen.
    window.navigator()->push(ScreenRegistry::create(QStringLiteral("LoginScreen")), PageTransition::none());
    window.show();
    return application.exec();
}
