#pragma once

#include <functional>

class AppContext;
class QPainter;
class QRectF;
class QString;

// A round avatar from the network in `box`: the picture through the image
// cache at its display size, covering the circle; while it loads, a small
// ring; `fallback` paints in its place when there is no address or the
// picture failed.
void paintNetworkAvatar(QPainter &p, AppContext &context, const QRectF &box, const QString &avatarUrl,
    const std::function<void()> &fallback);
