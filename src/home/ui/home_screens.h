#pragma once

// Registers the screens of home and search in the ScreenRegistry:
// "UsersListScreen" with UsersListScreenArguments.
class ScreenRegistry;

void registerHomeScreens(ScreenRegistry &screens);
