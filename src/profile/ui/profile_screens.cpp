#include "profile/ui/profile_screens.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "profile/profile_routes.h"
#include "profile/ui/settings_screen.h"

void registerProfileScreens(ScreenRegistry &screens)
{
    screens.add<SettingsRoute>(
        [](AppContext &context, const SettingsScreenArguments &arguments) -> QWidget * {
            const Session session = context.session();
            return new SettingsScreen(
                context, session.myId.value_or(0), session.myName.value_or(QString()), arguments.onLogout);
        });
    // Until the privacy page is built: its title and a way back.
    screens.addIfMissing<PrivacySettingsRoute>([](AppContext &, const NoScreenArguments &) -> QWidget * {
        return new PlaceholderScreen(QString(PrivacySettingsRoute::name));
    });
}
