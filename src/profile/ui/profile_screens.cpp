#include "profile/ui/profile_screens.h"

#include "core/app/screen_registry.h"
#include "core/app/settings_screen_arguments.h"
#include "profile/ui/settings_screen.h"

void registerProfileScreens(ScreenRegistry &screens)
{
    screens.add(
        QStringLiteral("SettingsScreen"), [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            SettingsScreenArguments a = SettingsScreenArguments::fromMap(arguments);
            return new SettingsScreen(context, a.myId, a.myName, std::move(a.onLogout));
        });
}
