#include "home/ui/home_screens.h"

#include "core/app/screen_registry.h"
#include "home/ui/users_list_screen.h"

void registerHomeScreens()
{
    ScreenRegistry::add(QStringLiteral("UsersListScreen"), [](const QVariantMap &arguments) -> QWidget * {
        const QVariant avatar = arguments.value(QStringLiteral("myAvatarUrl"));
        return new UsersListScreen(arguments.value(QStringLiteral("myId")).toLongLong(),
            arguments.value(QStringLiteral("myName")).toString(),
            avatar.isNull() ? std::nullopt : std::optional<QString>(avatar.toString()));
    });
}
