/*
 * Holds the geometry, box painting and JSON fields shared by the shapes given by two points. start
 * and end may lie in any order, because bounds() sorts their coordinates on demand; corner
 * dragging and painting both work from that sorted box.
 */
#include "rooms/whiteboard/whiteboard_two_point_object.h"

#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_json.h"
#include "rooms/whiteboard/whiteboard_stroke.h"

#include <QPainter>


WhiteboardRect WhiteboardTwoPointObject::bounds() const
{
    return WhiteboardRect::spanning(start, end);
}

void WhiteboardTwoPointObject::translate(WhiteboardPoint delta)
{
    start = start + delta;
    end = end + delta;
}

void WhiteboardTwoPointObject::moveBoxCornerByHandle(int handle, WhiteboardPoint delta)
{
    // Handles count the corners of the sorted box, not start and end: 0 top-left, 1 top-right, 2
    // bottom-left, 3 bottom-right. With start (10, 10), end (0, 0), handle 0 and delta (2, 3),
    // start becomes (2, 3) and end (10, 10).
    const WhiteboardRect box = bounds();
    const double dx = delta.x();
    const double dy = delta.y();
    switch (handle) {
    case 0:
        start = { box.left + dx, box.top + dy };
        end = box.bottomRight();
        break;
    case 1:
        start = { box.left, box.top + dy };
        end = { box.right + dx, box.bottom };
        break;
    case 2:
        start = { box.left + dx, box.top };
        end = { box.right, box.bottom + dy };
        break;
    case 3:
        start = box.topLeft();
        end = { box.right + dx, box.bottom + dy };
        break;
    default:
        break;
    }
}

void WhiteboardTwoPointObject::paintBoxShape(QPainter &painter, BoxShape shape) const
{
    const WhiteboardRect box = bounds();
    const QRectF rect = box.toRectF();
    const auto draw = [&] {
        if (shape == BoxShape::box)
            painter.drawRect(rect);
        else
            painter.drawEllipse(rect);
    };
    if (isFilled()) {
        // Without this the fill pass would also stroke the shape with whatever pen the painter
        // still carries.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(fillColor));
        draw();
    }
    // Comes after the fill, so that a translucent stroke colour blends over it just as an ordinary
    // outline would.
    if (whiteboard_stroke::coverDeviceIfWider(painter, color, strokeWidth, box))
        return;
    painter.setPen(whiteboard_stroke::pen(color, strokeWidth));
    // Clears the brush left by the fill pass or the caller, which would otherwise fill the shape
    // again.
    painter.setBrush(Qt::NoBrush);
    draw();
}

void WhiteboardTwoPointObject::writeOwnFields(JsonWriter &writer) const
{
    start.toJson(writer.key("start"));
    end.toJson(writer.key("end"));
}

void WhiteboardTwoPointObject::readOwnFields(const QJsonObject &object)
{
    start = WhiteboardPoint::fromJson(whiteboard_json::requiredObject(object, QLatin1StringView("start")));
    end = WhiteboardPoint::fromJson(whiteboard_json::requiredObject(object, QLatin1StringView("end")));
}
