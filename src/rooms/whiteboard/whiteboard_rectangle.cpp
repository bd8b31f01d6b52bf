/*
 * Decides when a point touches the box and leaves corner dragging and drawing to the two-point
 * base class, whose ordered bounds() the hit test relies on.
 */
#include "rooms/whiteboard/whiteboard_rectangle.h"

#include <cmath>

std::unique_ptr<WhiteboardObject> WhiteboardRectangle::copy() const
{
    return std::make_unique<WhiteboardRectangle>(*this);
}

bool WhiteboardRectangle::hitTest(WhiteboardPoint point, double tolerance) const
{
    const WhiteboardRect box = bounds();
    const double x = point.x();
    const double y = point.y();
    if (isFilled() && x >= box.left && x < box.right && y >= box.top && y < box.bottom)
        return true;
    // The tolerance also extends each edge past its ends, so a corner can be hit from outside:
    // with left 10, top 0 and tolerance 5, the point (7, -4) hits.
    const bool nearVertical = (std::abs(x - box.left) <= tolerance || std::abs(x - box.right) <= tolerance)
        && box.top - tolerance <= y && y <= box.bottom + tolerance;
    const bool nearHorizontal = (std::abs(y - box.top) <= tolerance || std::abs(y - box.bottom) <= tolerance)
        && box.left - tolerance <= x && x <= box.right + tolerance;
    return nearVertical || nearHorizontal;
}

void WhiteboardRectangle::resizeByHandle(int handle, WhiteboardPoint delta)
{
    moveBoxCornerByHandle(handle, delta);
}

void WhiteboardRectangle::paint(QPainter &painter) const
{
    paintBoxShape(painter, BoxShape::box);
}
