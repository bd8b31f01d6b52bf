#pragma once

#include "rooms/whiteboard/whiteboard_point.h"

#include <QRectF>

#include <algorithm>

// A rectangle of the board as its four edges (left <= right, top <= bottom
// for every rectangle this code makes). Edges rather than QRectF's origin
// and size, so that each edge is the exact coordinate it came from.
struct WhiteboardRect
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    // The box of two points, each coordinate ordered.
    static WhiteboardRect spanning(WhiteboardPoint a, WhiteboardPoint b)
    {
        return { std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()) };
    }

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    WhiteboardPoint topLeft() const { return { left, top }; }
    WhiteboardPoint topRight() const { return { right, top }; }
    WhiteboardPoint bottomLeft() const { return { left, bottom }; }
    WhiteboardPoint bottomRight() const { return { right, bottom }; }

    QRectF toRectF() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

    bool operator==(const WhiteboardRect &) const = default;
};
