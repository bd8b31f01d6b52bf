#include "profile/ui/profile_screens.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "profile/ui/settings_screen.h"

void registerProfileScreens(ScreenRegistry &screens)
{
    screens.add<SettingsRoute>(
        [](AppContext &context, const SettingsScreenArguments &arguments) -> QWidget * {
            const Session session = context.session();
            return new SettingsScreen(
                context, session.myId.value_or(0), session.myName.value_or(QString()), arguments.onLogout);
        });
}
