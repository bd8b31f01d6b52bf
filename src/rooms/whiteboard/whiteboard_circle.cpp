/*
 * Hit-tests the ellipse itself and leaves drawing and corner dragging to the shared box helpers.
 */
#include "rooms/whiteboard/whiteboard_circle.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<WhiteboardObject> WhiteboardCircle::copy() const
{
    return std::make_unique<WhiteboardCircle>(*this);
}

bool WhiteboardCircle::hitTest(WhiteboardPoint point, double tolerance) const
{
    const WhiteboardRect box = bounds();
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    // Keeps the divisions below from a zero radius; the negated form turns NaN away too.
    if (!(rx > 0) || !(ry > 0))
        return false;
    const double cx = box.left + rx;
    const double cy = box.top + ry;
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    // v is 0 at the centre and 1 on the outline. With radii 10 and 5, a point 6 below the centre
    // gives v = 1.44, and 0.44 × 10 = 4.4 is compared.
    const double v = dx * dx / (rx * rx) + dy * dy / (ry * ry);
    return (isFilled() && v <= 1) || std::abs(v - 1) * std::max(rx, ry) <= tolerance + strokeWidth / 2;
}

void WhiteboardCircle::resizeByHandle(int handle, WhiteboardPoint delta)
{
    moveBoxCornerByHandle(handle, delta);
}

void WhiteboardCircle::paint(QPainter &painter) const
{
    paintBoxShape(painter, BoxShape::ellipse);
}
