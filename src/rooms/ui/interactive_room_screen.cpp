/*
 * Hands everything to RoomPage, with the narrow route's name as layout name.
 */
#include "rooms/ui/interactive_room_screen.h"

InteractiveRoomScreen::InteractiveRoomScreen(RoomMember me, RoomScreenArguments arguments, QWidget *parent)
    : RoomPage(std::move(me), std::move(arguments), QString(InteractiveRoomRoute::name), parent)
{ }
