/*
 * Hands everything to RoomPage, with the desktop route's name as the layout name.
 */
#include "rooms/ui/desktop_interactive_room_screen.h"

DesktopInteractiveRoomScreen::DesktopInteractiveRoomScreen(
    RoomMember me, RoomScreenArguments arguments, QWidget *parent)
    : RoomPage(std::move(me), std::move(arguments), QString(DesktopInteractiveRoomRoute::name), parent)
{ }
