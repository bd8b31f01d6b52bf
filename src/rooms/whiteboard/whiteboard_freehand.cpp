/*
 * Keeps a hand-drawn stroke as a list of points and works everything out from that list. The box
 * is computed afresh on every call, so moving or resizing has nothing to invalidate. Resizing and
 * painting both start from that box, and hit-testing walks the segments between neighbouring
 * points. Reading and writing carry just the "points" key; the common keys are handled by the base
 * class.
 */
#include "rooms/whiteboard/whiteboard_freehand.h"

#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_geometry.h"
#include "rooms/whiteboard/whiteboard_parse_error.h"
#include "rooms/whiteboard/whiteboard_stroke.h"

#include <QJsonArray>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>

std::unique_ptr<WhiteboardObject> WhiteboardFreehand::copy() const
{
    return std::make_unique<WhiteboardFreehand>(*this);
}

WhiteboardRect WhiteboardFreehand::bounds() const
{
    if (points.isEmpty())
        return {};
    // Starts from the first point rather than an empty box, which would pull the origin into the
    // bounds.
    WhiteboardRect box { points.first().x(), points.first().y(), points.first().x(), points.first().y() };
    for (const WhiteboardPoint &p : points) {
        box.left = std::min(box.left, p.x());
        box.top = std::min(box.top, p.y());
        box.right = std::max(box.right, p.x());
        box.bottom = std::max(box.bottom, p.y());
    }
    return box;
}

bool WhiteboardFreehand::hitTest(WhiteboardPoint point, double tolerance) const
{
    const double reach = tolerance + strokeWidth / 2;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const WhiteboardPoint a = points[i - 1];
        const WhiteboardPoint b = points[i];
        // Repeated points are skipped, so a stroke whose points all coincide is never hit, just as
        // a single point is not.
        if (a != b && whiteboard_geometry::distanceToSegment(point, a, b) <= reach)
            return true;
    }
    return false;
}

void WhiteboardFreehand::translate(WhiteboardPoint delta)
{
    // Looping by non-const reference detaches the list, so a copy still sharing its data does not
    // move along.
    for (WhiteboardPoint &p : points)
        p = p + delta;
}

void WhiteboardFreehand::resizeByHandle(int handle, WhiteboardPoint delta)
{
    if (handle < 0 || handle > 3)
        return;
    // Taken once before the loop, since bounds() would change with every point rewritten.
    const WhiteboardRect box = bounds();
    const double w = box.width();
    const double h = box.height();
    // Both sizes are divisors below.
    if (w == 0 || h == 0)
        return;
    const bool left = handle == 0 || handle == 2;
    const bool top = handle == 0 || handle == 1;
    // The corner opposite the dragged one stays where it is.
    const WhiteboardPoint anchor(left ? box.right : box.left, top ? box.bottom : box.top);
    // At a width of 100, dragging a right handle by +50 gives 1.5 and a left handle by +50 gives
    // 0.5. Dragging past the opposite corner makes the factor negative and mirrors the stroke.
    const double xFactor = left ? (w - delta.x()) / w : (w + delta.x()) / w;
    const double yFactor = top ? (h - delta.y()) / h : (h + delta.y()) / h;
    for (WhiteboardPoint &p : points) {
        p = WhiteboardPoint((p.x() - anchor.x()) * xFactor + anchor.x(),
            (p.y() - anchor.y()) * yFactor + anchor.y());
    }
}

void WhiteboardFreehand::paint(QPainter &painter) const
{
    if (points.size() < 2)
        return;
    if (whiteboard_stroke::coverDeviceIfWider(painter, color, strokeWidth, bounds()))
        return;
    // Up to 256 points fit in the array's own storage; a longer stroke allocates.
    QVarLengthArray<QPointF, 256> polyline;
    polyline.reserve(points.size());
    for (const WhiteboardPoint &p : points)
        polyline.append(p.toPointF());
    painter.setPen(whiteboard_stroke::pen(color, strokeWidth, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(polyline.constData(), int(polyline.size()));
}

void WhiteboardFreehand::writeOwnFields(JsonWriter &writer) const
{
    writer.key("points").beginArray();
    for (const WhiteboardPoint &p : points)
        p.toJson(writer);
    writer.endArray();
}

void WhiteboardFreehand::readOwnFields(const QJsonObject &object)
{
    const QJsonValue value = object.value(QLatin1StringView("points"));
    // Without the key the stroke stays empty, which bounds() and paint() allow for.
    if (value.isUndefined() || value.isNull())
        return;
    if (!value.isArray())
        throw WhiteboardParseError(QStringLiteral("Whiteboard object: \"points\" must be a list"));
    const QJsonArray list = value.toArray();
    points.reserve(list.size());
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            throw WhiteboardParseError(QStringLiteral("Whiteboard object: each of \"points\" must be an object"));
        // A bad item throws after earlier points were added; fromJson still owns the half-read
        // object and destroys it on the way out.
        points.append(WhiteboardPoint::fromJson(item.toObject()));
    }
}
