/*
 * Chooses at each paint between the picture, the caller's fallback and a loading ring, by what the
 * image cache holds at that moment. Nothing waits here: a miss requests the picture and draws the
 * ring, and a later paint finds the picture through peek. Both the direct and the cached path draw
 * it with drawPicture.
 */
#include "home/ui/network_avatar.h"

#include "core/app/app_context.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/ui/theme/app_theme.h"
#include "home/ui/row_paint_cache.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Covers the circle whatever the picture's shape.
void drawPicture(QPainter &p, const QRectF &box, const QImage &image)
{
    QPainterPath circle;
    circle.addEllipse(box);
    // A 200 by 100 picture in a 50 by 50 box is scaled to 100 by 50; centring it leaves 25 pixels
    // on each side for the clip to cut.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.save();
    p.setClipPath(circle);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

} // namespace

void paintNetworkAvatar(QPainter &p, AppContext &context, const QRectF &box, const QString &avatarUrl,
    const std::function<void()> &fallback, RowPaintCache *cache)
{
    const ColorScheme &c = AppTheme::current().scheme();
    NetworkImageCache &images = context.imageCache();
    const QString url = context.api().normalizeMediaUrl(avatarUrl);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Images are asked for in device pixels: a box of 52 at a ratio of 2 needs 104.
    const QSize display = (box.size() * dpr).toSize();
    const QImage image = url.isEmpty() ? QImage() : images.peek(url, display);
    if (!image.isNull() && cache) {
        const QPainter::RenderHints hints = p.renderHints();
        cache->drawAvatar(p, box, QStringLiteral("picture:%1:%2").arg(image.cacheKey()).arg(url),
            [&](QPainter &into, const QRectF &at) {
                // `into` may be a new painter on a pixmap, which starts with default hints, so the
                // caller's are carried over.
                into.setRenderHints(hints);
                drawPicture(into, at, image);
            });
    } else if (!image.isNull()) {
        drawPicture(p, box, image);
    } else if (url.isEmpty() || images.hasFailed(url)) {
        fallback();
    } else {
        images.request(url, display);
        p.save();
        p.setBrush(c.surface);
        p.setPen(Qt::NoPen);
        p.drawEllipse(box);
        QPen ring(c.primary, 2);
        ring.setCapStyle(Qt::RoundCap);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, negative being clockwise: this one starts at
        // the top and covers three quarters, ending at the left.
        p.drawArc(box.adjusted(14, 14, -14, -14), 90 * 16, -270 * 16);
        p.restore();
    }
}
