#pragma once

#include "rooms/whiteboard/whiteboard_line.h"

// A line from start to end with an open head at end: two barbs at 30° to
// either side of the shaft, strokeWidth × 1.5 + 12 long, drawn like the
// line. It is hit, moved and resized as its line. Its kind is told by
// type(), never by the class it derives from.
class WhiteboardArrow : public WhiteboardLine
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::arrow; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    void paint(QPainter &painter) const override;
};
