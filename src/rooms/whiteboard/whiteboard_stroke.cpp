#include "rooms/whiteboard/whiteboard_stroke.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace whiteboard_stroke {

QPen pen(QRgb color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    return QPen(QBrush(QColor::fromRgba(color)), width > 0 ? width : 0.0, Qt::SolidLine, cap, join);
}

bool coverDeviceIfWider(QPainter &painter, QRgb color, double width, const WhiteboardRect &extent)
{
    if (!(width > 0) || !std::isfinite(width))
        return false;
    bool invertible = false;
    const QTransform toBoard = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return false;
    const QRectF device = QRectF(painter.viewport()).adjusted(-1, -1, 1, 1);
    const QRectF visible = toBoard.mapRect(device);
    const double left = std::min(visible.left(), extent.left);
    const double top = std::min(visible.top(), extent.top);
    const double right = std::max(visible.right(), extent.right);
    const double bottom = std::max(visible.bottom(), extent.bottom);
    // Every visible point lies within `reach` of every stroked point. Round
    // caps and joins cover a disc of half the width around each point; the
    // bevel joins of outlines (turns of at most 90°) reach half the width
    // divided by sqrt(2) — so twice the reach of the round case is enough.
    const double reach = std::hypot(right - left, bottom - top);
    if (!(width >= 4 * reach))
        return false;
    painter.save();
    painter.resetTransform();
    painter.setViewTransformEnabled(false);
    painter.fillRect(device, QColor::fromRgba(color));
    painter.restore();
    return true;
}

} // namespace whiteboard_stroke
