#pragma once

// Screens that the client core opens (routes in core/app/core_routes.h) and
// that later parts of the client bring. Until a route is registered by its
// owner, a placeholder of that name stands in; a later registration replaces
// it.
class ScreenRegistry;

void registerCoreScreens(ScreenRegistry &screens);
