/*
 * Ties each media screen's name to the argument struct it is opened with, so that the code
 * registering a screen and the code opening it share one type.
 */
#pragma once

#include "core/app/screen_route.h"

#include <QString>
#include <QStringList>

// The media screens that a chat's bubbles open.

struct VideoPlayerScreenArguments
{
    QString url;
};

struct MediaGalleryScreenArguments
{
    QStringList urls;
    // The gallery clamps this into the list, so an index out of range is not an error.
    int startIndex = 0;
};

struct InstantViewScreenArguments
{
    QString url;
};

struct VideoPlayerRoute
{
    static constexpr QLatin1StringView name { "VideoPlayerScreen" };
    using Arguments = VideoPlayerScreenArguments;
};

struct MediaGalleryRoute
{
    static constexpr QLatin1StringView name { "MediaGalleryScreen" };
    using Arguments = MediaGalleryScreenArguments;
};

struct InstantViewRoute
{
    static constexpr QLatin1StringView name { "InstantViewScreen" };
    using Arguments = InstantViewScreenArguments;
};
