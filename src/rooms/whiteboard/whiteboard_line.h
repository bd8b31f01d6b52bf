#pragma once

#include "rooms/whiteboard/whiteboard_two_point_object.h"

// A straight line from start to end, round caps.
class WhiteboardLine : public WhiteboardTwoPointObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::line; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;
};
