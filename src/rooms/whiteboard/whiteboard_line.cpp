#include "rooms/whiteboard/whiteboard_line.h"

std::unique_ptr<WhiteboardObject> WhiteboardLine::copy() const
{
    return std::make_unique<WhiteboardLine>(*this);
}

bool WhiteboardLine::hitTest(WhiteboardPoint point, double tolerance) const
{
    return hitsSegment(point, tolerance);
}

void WhiteboardLine::resizeByHandle(int handle, WhiteboardPoint delta)
{
    moveEndpointByHandle(handle, delta);
}

void WhiteboardLine::paint(QPainter &painter) const
{
    paintSegment(painter);
}
