#pragma once

#include "rooms/whiteboard/whiteboard_two_point_object.h"

// The ellipse inscribed in the box of start and end: filled with fillColor
// first when filled, then outlined with the colour and stroke width.
class WhiteboardCircle : public WhiteboardTwoPointObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::circle; }

    std::unique_ptr<WhiteboardObject> copy() const override;
    // Near the outline by the tolerance plus half the stroke, measured along
    // the larger radius; inside too when filled. An ellipse without width or
    // height is never hit.
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;

protected:
    bool canBeFilled() const override { return true; }
};
