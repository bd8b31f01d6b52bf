#pragma once

// Registers the home under the core's users-list route (it greets the
// signed-in user of the context's session) and, until their own subsystems
// bring them, stand-ins (a title and a way back) for the screens the home
// opens: the routes of home/home_routes.h. A
// subsystem that registers one of these routes later replaces the stand-in.
class ScreenRegistry;

void registerHomeScreens(ScreenRegistry &screens);
