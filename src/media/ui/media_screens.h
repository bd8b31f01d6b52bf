#pragma once

class ScreenRegistry;

// The media screens, by name (QVariantMap keys of their arguments):
//  - "VideoPlayerScreen": "url" (text).
//  - "MediaGalleryScreen": "urls" (list of texts), "startIndex" (int).
//  - "InstantViewScreen": "url" (text).
void registerMediaScreens(ScreenRegistry &screens);
