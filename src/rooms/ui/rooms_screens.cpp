/*
 * Binds the two room routes to factories that differ only in the screen class they create.
 */
#include "rooms/ui/rooms_screens.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "rooms/ui/desktop_interactive_room_screen.h"
#include "rooms/ui/interactive_room_screen.h"

void registerRoomScreens(ScreenRegistry &screens)
{
    // The session is read when the factory runs, not at registration. The screen is created
    // without a parent, so the caller has to take ownership.
    screens.add<DesktopInteractiveRoomRoute>(
        [](AppContext &context, const RoomScreenArguments &arguments) -> QWidget * {
            return new DesktopInteractiveRoomScreen(RoomMember::of(context.session()), arguments);
        });
    screens.add<InteractiveRoomRoute>(
        [](AppContext &context, const RoomScreenArguments &arguments) -> QWidget * {
            return new InteractiveRoomScreen(RoomMember::of(context.session()), arguments);
        });
}
