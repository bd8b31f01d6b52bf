#pragma once

// Registers the screens of profile and settings: "SettingsScreen"
// (SettingsScreenArguments).
class ScreenRegistry;

void registerProfileScreens(ScreenRegistry &screens);
