#pragma once

// Registers the screens of profile and settings: the settings and privacy
// pages and the app lock gate.
class ScreenRegistry;

void registerProfileScreens(ScreenRegistry &screens);
