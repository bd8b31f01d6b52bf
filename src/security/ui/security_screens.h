#pragma once

// Registers the screens of accounts and security in the ScreenRegistry:
// "StatusScreen", "LoginScreen", and "AccountRecoveryScreen" while the real
// account recovery screen is not registered.
class ScreenRegistry;

void registerSecurityScreens(ScreenRegistry &screens);
