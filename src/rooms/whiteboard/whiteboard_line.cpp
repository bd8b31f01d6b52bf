/*
 * Draws, hit-tests and reshapes a straight line by its two end points, which may lie at any
 * corners of its box.
 */
#include "rooms/whiteboard/whiteboard_line.h"

#include "rooms/whiteboard/whiteboard_geometry.h"
#include "rooms/whiteboard/whiteboard_stroke.h"

#include <QPainter>

#include <cmath>

std::unique_ptr<WhiteboardObject> WhiteboardLine::copy() const
{
    return std::make_unique<WhiteboardLine>(*this);
}

bool WhiteboardLine::hitTest(WhiteboardPoint point, double tolerance) const
{
    // distanceToSegment could handle a single point, but here half the stroke is left out of the
    // reach.
    if (start == end)
        return std::hypot(point.x() - start.x(), point.y() - start.y()) <= tolerance;
    return whiteboard_geometry::distanceToSegment(point, start, end) <= tolerance + strokeWidth / 2;
}

void WhiteboardLine::resizeByHandle(int handle, WhiteboardPoint delta)
{
    if (handle == 0)
        start = start + delta;
    else if (handle == 3)
        end = end + delta;
}

// WhiteboardArrow calls this for its shaft and then adds the barbs, so returning early skips the
// shaft alone.
void WhiteboardLine::paint(QPainter &painter) const
{
    if (whiteboard_stroke::coverDeviceIfWider(painter, color, strokeWidth, bounds()))
        return;
    painter.setPen(whiteboard_stroke::pen(color, strokeWidth, Qt::RoundCap));
    painter.drawLine(start.toPointF(), end.toPointF());
}
