#pragma once

#include "rooms/whiteboard/remote_cursor.h"
#include "rooms/whiteboard/whiteboard_object.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The three roles of the theme the board is drawn with.
struct WhiteboardColors
{
    QColor primary;
    QColor outlineVariant;
    QColor white;
};

// Draws one frame of the board area: the grid, the objects under the pan
// and zoom, the object being drawn, the selection frame with its handles,
// and the other participants' pointers. A painter is made for each frame
// from the room's current state and keeps nothing between frames; it
// borrows the objects for that one frame. No spatial index, no cached
// paths or text layouts: the whole board is walked every time.
class WhiteboardPainter
{
public:
    // Grid cells are 40 board units; below 8 screen pixels (zoom 0.2) no
    // grid is drawn, which bounds the lines to about (width + height) / 8.
    static constexpr double kGridSpacing = 40;
    static constexpr double kMinGridCell = 8;

    // `scale`: the zoom factor; `offset`: the pan in screen pixels, so a
    // board point p shows at p * scale + offset.
    WhiteboardPainter(WhiteboardObjects objects, const WhiteboardObject *inProgress,
        const WhiteboardObject *selected, double scale, QPointF offset, QList<RemoteCursor> cursors,
        WhiteboardColors colors);

    // One frame of `size` screen pixels, antialiased, into the painter's
    // device; the painter's state is left as it was.
    void paint(QPainter &painter, QSizeF size) const;

private:
    void paintGrid(QPainter &painter, QSizeF size) const;
    void paintSelection(QPainter &painter, const WhiteboardObject &selected) const;
    void paintCursor(QPainter &painter, const RemoteCursor &cursor) const;

    WhiteboardObjects objects_;
    const WhiteboardObject *inProgress_;
    const WhiteboardObject *selected_;
    double scale_;
    QPointF offset_;
    QList<RemoteCursor> cursors_;
    WhiteboardColors colors_;
};
