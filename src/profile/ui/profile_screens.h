#pragma once

// Registers the screens of profile and settings: the core's settings route.
class ScreenRegistry;

void registerProfileScreens(ScreenRegistry &screens);
