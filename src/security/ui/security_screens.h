#pragma once

// Registers the screens of accounts and security in the ScreenRegistry:
// "StatusScreen", "LoginScreen", "AccountRecoveryScreen" and "SessionsScreen".
class ScreenRegistry;

void registerSecurityScreens(ScreenRegistry &screens);
