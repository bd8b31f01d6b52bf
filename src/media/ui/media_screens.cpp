/*
 * Connects each media route to a factory that turns the route's arguments into a new screen
 * widget. The widgets are made without a parent, so whoever calls the factory has to take
 * ownership.
 */
#include "media/ui/media_screens.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "media/media_routes.h"
#include "media/ui/instant_view_screen.h"
#include "media/ui/media_gallery_screen.h"
#include "media/ui/video_player_screen.h"

void registerMediaScreens(ScreenRegistry &screens)
{
    screens.add<VideoPlayerRoute>([](AppContext &, const VideoPlayerScreenArguments &arguments) -> QWidget * {
        return new VideoPlayerScreen(arguments.url);
    });
    screens.add<MediaGalleryRoute>(
        [](AppContext &context, const MediaGalleryScreenArguments &arguments) -> QWidget * {
            // The gallery keeps a reference to the context's image cache, which must therefore
            // outlive the screen.
            return new MediaGalleryScreen(context.imageCache(), arguments.urls, arguments.startIndex);
        });
    screens.add<InstantViewRoute>([](AppContext &, const InstantViewScreenArguments &arguments) -> QWidget * {
        return new InstantViewScreen(arguments.url);
    });
}
