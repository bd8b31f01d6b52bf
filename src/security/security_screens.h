#pragma once

// Registers the screens of accounts and security in the ScreenRegistry:
// "StatusScreen", and "LoginScreen" while the real login screen is not
// registered yet.
void registerSecurityScreens();
