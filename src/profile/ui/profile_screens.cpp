/*
 * Ties each route of this part of the app to a function that builds its widget. Nothing is built
 * during registration: a factory runs when a screen is asked for, with the context and the route's
 * own arguments. None of them passes a parent, so the widget's owner is settled by whoever asked
 * for it.
 */
#include "profile/ui/profile_screens.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "profile/profile_routes.h"
#include "profile/ui/app_lock_gate.h"
#include "profile/ui/privacy_settings_screen.h"
#include "profile/ui/profile_qr_screen.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/user_profile_screen.h"

void registerProfileScreens(ScreenRegistry &screens)
{
    screens.add<SettingsRoute>(
        [](AppContext &context, const SettingsScreenArguments &arguments) -> QWidget * {
            // Read when the page is made, so it reflects the session of that moment. A missing id
            // becomes 0 and a missing name an empty string.
            const Session session = context.session();
            return new SettingsScreen(
                context, session.myId.value_or(0), session.myName.value_or(QString()), arguments.onLogout);
        });
    screens.add<PrivacySettingsRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new PrivacySettingsScreen(context);
    });
    // The viewer is the signed-in user: the page compares the two ids to tell
    // the own profile from another's.
    screens.add<UserProfileRoute>(
        [](AppContext &context, const UserProfileScreenArguments &arguments) -> QWidget * {
            // With no id in the session the viewer is passed as 0.
            return new UserProfileScreen(context, arguments.userId, context.session().myId.value_or(0));
        });
    screens.add<ProfileQrRoute>(
        [](AppContext &context, const ProfileQrScreenArguments &arguments) -> QWidget * {
            return new ProfileQrScreen(context, arguments);
        });
    // In place of the core's gate, which lets everyone through.
    screens.add<AppLockGateRoute>(
        [](AppContext &context, const AppLockGateArguments &arguments) -> QWidget * {
            return new AppLockGate(context, arguments.child);
        });
}
