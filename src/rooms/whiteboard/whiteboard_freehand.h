#pragma once

#include "rooms/whiteboard/whiteboard_object.h"

#include <QList>

// A stroke drawn by hand: a polyline through its points, round caps and
// joins. A stroke of fewer than two distinct points draws nothing and is
// never hit.
class WhiteboardFreehand : public WhiteboardObject
{
public:
    WhiteboardObjectType type() const override { return WhiteboardObjectType::freehand; }

    // Owned by this object; a copy gets its own list of the same points.
    QList<WhiteboardPoint> points;

    std::unique_ptr<WhiteboardObject> copy() const override;
    WhiteboardRect bounds() const override;
    bool hitTest(WhiteboardPoint point, double tolerance) const override;
    void translate(WhiteboardPoint delta) override;
    // Scales every point about the corner opposite the handle; a stroke with
    // no width or no height keeps its shape (it can still be moved).
    void resizeByHandle(int handle, WhiteboardPoint delta) override;
    void paint(QPainter &painter) const override;

protected:
    void writeOwnFields(JsonWriter &writer) const override;
    void readOwnFields(const QJsonObject &object) override;
};
