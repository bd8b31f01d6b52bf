#pragma once

class ScreenRegistry;

// The media screens, under the routes of media/media_routes.h.
void registerMediaScreens(ScreenRegistry &screens);
