#pragma once

#include "rooms/whiteboard/whiteboard_two_point_object.h"

// The box of start and end: filled with fillColor first when filled, then
// outlined with the colour and stroke width.
class WhiteboardRectangle : public WhiteboardTwoPointObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::rectangle; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    // A filled box is hit inside (left and top edges in, right and bottom
    // out); any box within the tolerance of an edge, the stroke width aside.
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;

protected:
    bool canBeFilled() const override { return true; }
};
