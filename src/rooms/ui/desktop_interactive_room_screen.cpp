#include "rooms/ui/desktop_interactive_room_screen.h"

DesktopInteractiveRoomScreen::DesktopInteractiveRoomScreen(RoomScreenArguments arguments, QWidget *parent)
    : RoomPage(std::move(arguments), QStringLiteral("DesktopInteractiveRoomScreen"), parent)
{ }
