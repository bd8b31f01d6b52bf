#pragma once

// Registers the room screens: "DesktopInteractiveRoomScreen" and
// "InteractiveRoomScreen" (RoomScreenArguments).
class ScreenRegistry;

void registerRoomScreens(ScreenRegistry &screens);
