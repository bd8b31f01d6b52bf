#include "media/ui/media_screens.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "media/ui/instant_view_screen.h"
#include "media/ui/media_gallery_screen.h"
#include "media/ui/video_player_screen.h"

#include <QVariantMap>

void registerMediaScreens(ScreenRegistry &screens)
{
    screens.add(QStringLiteral("VideoPlayerScreen"), [](AppContext &, const QVariantMap &arguments) {
        return new VideoPlayerScreen(arguments.value(QStringLiteral("url")).toString());
    });
    screens.add(QStringLiteral("MediaGalleryScreen"), [](AppContext &context, const QVariantMap &arguments) {
        return new MediaGalleryScreen(context.imageCache(),
            arguments.value(QStringLiteral("urls")).toStringList(),
            arguments.value(QStringLiteral("startIndex")).toInt());
    });
    screens.add(QStringLiteral("InstantViewScreen"), [](AppContext &, const QVariantMap &arguments) {
        return new InstantViewScreen(arguments.value(QStringLiteral("url")).toString());
    });
}
