/*
 * Creates the room screen through the registry and pushes it with the default transition.
 */
#include "core/ui/navigation/open_interactive_room.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/app/wide_window.h"
#include "core/ui/navigation/navigator.h"

#include <QWidget>

void openInteractiveRoom(Navigator &navigator, AppContext &context, qint64 groupId, const QString &roomName)
{
    const RoomScreenArguments room { groupId, roomName };
    ScreenRegistry &screens = context.screens();
    // The width of the whole window counts, since the host may fill only part of it.
    navigator.push(isWideWindow(navigator.host()->window()->width())
            ? screens.create<DesktopInteractiveRoomRoute>(room)
            : screens.create<InteractiveRoomRoute>(room));
}
