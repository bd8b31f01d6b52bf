#include "rooms/ui/rooms_screens.h"

#include "core/app/screen_registry.h"
#include "rooms/ui/desktop_interactive_room_screen.h"
#include "rooms/ui/interactive_room_screen.h"

void registerRoomScreens(ScreenRegistry &screens)
{
    screens.add(QStringLiteral("DesktopInteractiveRoomScreen"),
        [](AppContext &, const QVariantMap &arguments) -> QWidget * {
            return new DesktopInteractiveRoomScreen(RoomScreenArguments::fromMap(arguments));
        });
    screens.add(
        QStringLiteral("InteractiveRoomScreen"), [](AppContext &, const QVariantMap &arguments) -> QWidget * {
            return new InteractiveRoomScreen(RoomScreenArguments::fromMap(arguments));
        });
}
