#pragma once

#include "rooms/whiteboard/whiteboard_object.h"

// The kinds given by two points: line and arrow (from start to end),
// rectangle and circle (two opposite corners of their box, in any order).
class WhiteboardTwoPointObject : public WhiteboardObject
{
public:
    WhiteboardPoint start;
    WhiteboardPoint end;

    // The box of start and end.
    WhiteboardRect bounds() const override;
    void translate(WhiteboardPoint delta) override;

protected:
    WhiteboardTwoPointObject() = default;
    WhiteboardTwoPointObject(const WhiteboardTwoPointObject &) = default;

    // Rectangles and circles: the corner of the box moves and the result is
    // written back ordered (start top-left, end bottom-right of the box
    // before the step). No minimum size: an edge dragged past the opposite
    // one is ordered again by the next step.
    void moveBoxCornerByHandle(int handle, WhiteboardPoint delta);
    // Rectangles and circles: the shape in the box, filled with fillColor
    // first when filled, then outlined with the pen's own cap and join.
    enum class BoxShape { box, ellipse };
    void paintBoxShape(QPainter &painter, BoxShape shape) const;

    void writeOwnFields(JsonWriter &writer) const override;
    void readOwnFields(const QJsonObject &object) override;
};
