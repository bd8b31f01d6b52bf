#pragma once

#include "rooms/whiteboard/whiteboard_two_point_object.h"

// A line from start to end with an open head at end: two barbs at 30° to
// either side of the shaft, strokeWidth × 1.5 + 12 long, drawn like the line.
class WhiteboardArrow : public WhiteboardTwoPointObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::arrow; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;
};
