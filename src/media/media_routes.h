#pragma once

#include "core/app/screen_route.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The media screens that a chat's bubbles open.

struct VideoPlayerScreenArguments
{
    QString url;
};

struct MediaGalleryScreenArguments
{
    QStringList urls;
    int startIndex = 0;
};

struct InstantViewScreenArguments
{
    QString url;

    // The old map form ("url"), for openers that still pass one.
    static InstantViewScreenArguments fromMap(const QVariantMap &map)
    {
        return { map.value(QStringLiteral("url")).toString() };
    }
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
