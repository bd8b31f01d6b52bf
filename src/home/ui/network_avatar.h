#pragma once

#include <functional>

class AppContext;
class QPainter;
class QRectF;
class QString;
class RowPaintCache;

// A round avatar from the network in `box`: the picture through the image
// cache at its display size, covering the circle; while it loads, a small
// ring; `fallback` paints in its place when there is no address or the
// picture failed. With a `cache`, the picture cut to its circle is kept
// there (keyed by the address and the image, so a picture that arrives or
// changes is drawn anew).
void paintNetworkAvatar(QPainter &p, AppContext &context, const QRectF &box, const QString &avatarUrl,
    const std::function<void()> &fallback, RowPaintCache *cache = nullptr);
