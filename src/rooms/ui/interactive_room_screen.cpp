#include "rooms/ui/interactive_room_screen.h"

InteractiveRoomScreen::InteractiveRoomScreen(RoomScreenArguments arguments, QWidget *parent)
    : RoomPage(std::move(arguments), QStringLiteral("InteractiveRoomScreen"), parent)
{ }
