#pragma once

#include "rooms/ui/room_page.h"

// The interactive room of a group in the layout for windows wider than 800 logical pixels.
class DesktopInteractiveRoomScreen : public RoomPage
{
    Q_OBJECT
public:
    DesktopInteractiveRoomScreen(RoomMember me, RoomScreenArguments arguments, QWidget *parent = nullptr);
};
