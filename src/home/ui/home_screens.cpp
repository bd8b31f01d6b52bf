#include "home/ui/home_screens.h"

#include "core/app/screen_registry.h"
#include "core/app/users_list_screen_arguments.h"
#include "home/ui/users_list_screen.h"

void registerHomeScreens(ScreenRegistry &screens)
{
    screens.add(QStringLiteral("UsersListScreen"),
        [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            const UsersListScreenArguments a = UsersListScreenArguments::fromMap(arguments);
            return new UsersListScreen(context, a.myId, a.myName, a.myAvatarUrl);
        });
}
