#pragma once

#include "rooms/whiteboard/whiteboard_two_point_object.h"

// A straight line from start to end, round caps.
class WhiteboardLine : public WhiteboardTwoPointObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::line; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    // Near the segment by the tolerance plus half the stroke; a line of one
    // point only by the tolerance.
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    // Handle 0 moves start, handle 3 moves end, wherever on the box these
    // lie; handles 1 and 2 change nothing.
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;
};
