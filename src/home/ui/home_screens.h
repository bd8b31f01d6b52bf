#pragma once

// Registers the screens of home and search in the ScreenRegistry:
// "UsersListScreen" with the arguments "myId", "myName" and "myAvatarUrl".
void registerHomeScreens();
