#pragma once

// Registers the room's two layouts under the core's room routes; the room
// takes the signed-in user from the context's session.
class ScreenRegistry;

void registerRoomScreens(ScreenRegistry &screens);
