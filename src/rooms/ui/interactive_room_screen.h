#pragma once

#include "rooms/ui/room_page.h"

// The interactive room of a group in the layout for narrow windows (800 logical pixels or less).
class InteractiveRoomScreen : public RoomPage
{
    Q_OBJECT
public:
    InteractiveRoomScreen(RoomMember me, RoomScreenArguments arguments, QWidget *parent = nullptr);
};
