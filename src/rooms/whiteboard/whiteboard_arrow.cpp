/*
 * Draws an arrow as the inherited line plus two barbs at its end; hit-testing and resizing stay
 * the line's.
 */
#include "rooms/whiteboard/whiteboard_arrow.h"

#include "rooms/whiteboard/whiteboard_stroke.h"

#include <QPainter>

#include <cmath>
#include <numbers>

std::unique_ptr<WhiteboardObject> WhiteboardArrow::copy() const
{
    return std::make_unique<WhiteboardArrow>(*this);
}

void WhiteboardArrow::paint(QPainter &painter) const
{
    WhiteboardLine::paint(painter);
    // For an arrow of one point atan2(0, 0) gives 0, so its head points right.
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double length = strokeWidth * 1.5 + 12;
    for (const double side : { -std::numbers::pi / 6, std::numbers::pi / 6 }) {
        // Steps back from end: a level arrow of width 4 has barbs 18 long, about 15.6 back and 9
        // aside.
        const WhiteboardPoint tip(end.x() - std::cos(angle + side) * length, end.y() - std::sin(angle + side) * length);
        // Each barb is a stroke of its own, as wide as the shaft.
        if (whiteboard_stroke::coverDeviceIfWider(painter, color, strokeWidth, WhiteboardRect::spanning(end, tip)))
            continue;
        painter.setPen(whiteboard_stroke::pen(color, strokeWidth, Qt::RoundCap));
        painter.drawLine(end.toPointF(), tip.toPointF());
    }
}
