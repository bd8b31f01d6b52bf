/*
 * Paints the whole board in layers: grid, objects, the object being drawn, the selection frame,
 * then other participants' pointers. The grid and pointers are drawn in screen pixels and apply
 * pan and zoom by their own arithmetic. The layers between are drawn in board units under a
 * painter transform. Both ways map a board position to position × scale + offset, and they must
 * stay in step or the pointers drift away from the objects.
 */
#include "rooms/whiteboard/whiteboard_painter.h"

#include "rooms/whiteboard/whiteboard_text_layout.h"

#include <QPainter>
#include <QPolygonF>
#include <QVarLengthArray>

#include <array>
#include <cmath>

namespace {

// Scales the alpha the colour already has: 0.5 at opacity 0.35 becomes 0.175.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The first line at or after 0 of a grid with this spacing moved by offset:
// offset modulo spacing, never negative.
double firstGridLine(double offset, double spacing)
{
    // fmod keeps the sign of the offset. With a spacing of 20, an offset of 50 gives 10, while -7
    // gives -7 and is shifted to 13.
    const double first = std::fmod(offset, spacing);
    return first < 0 ? first + spacing : first;
}

} // namespace

// The objects arrive as a span and plain pointers, so they must outlive this painter; the cursors
// are held as its own list.
WhiteboardPainter::WhiteboardPainter(WhiteboardObjects objects, const WhiteboardObject *inProgress,
    const WhiteboardObject *selected, double scale, QPointF offset, QList<RemoteCursor> cursors,
    WhiteboardColors colors)
    : objects_(objects)
    , inProgress_(inProgress)
    , selected_(selected)
    , scale_(scale)
    , offset_(offset)
    , cursors_(std::move(cursors))
    , colors_(colors)
{
}

void WhiteboardPainter::paint(QPainter &painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintGrid(painter, size);

    painter.save();
    // Translating before scaling keeps the offset in screen pixels; the other order would multiply
    // it by the zoom.
    painter.translate(offset_);
    painter.scale(scale_, scale_);
    for (const std::unique_ptr<WhiteboardObject> &object : objects_)
        object->paint(painter);
    if (inProgress_)
        inProgress_->paint(painter);
    if (selected_)
        paintSelection(painter, *selected_);
    // Drops pan and zoom but keeps the antialiasing hints, which were set under the outer save.
    painter.restore();

    // In screen pixels: pointers keep their size at every zoom.
    for (const RemoteCursor &cursor : cursors_)
        paintCursor(painter, cursor);
    painter.restore();
}

void WhiteboardPainter::paintGrid(QPainter &painter, QSizeF size) const
{
    const double spacing = kGridSpacing * scale_;
    // Zoomed out this far, the grid is left out. The loops below step by spacing, so a tiny value
    // would mean very many lines; the negated form stops NaN as well.
    if (!(spacing >= kMinGridCell))
        return;
    QVarLengthArray<QLineF, 512> lines;
    for (double x = firstGridLine(offset_.x(), spacing); x < size.width(); x += spacing)
        lines.append(QLineF(x, 0, x, size.height()));
    for (double y = firstGridLine(offset_.y(), spacing); y < size.height(); y += spacing)
        lines.append(QLineF(0, y, size.width(), y));
    painter.setPen(QPen(withOpacity(colors_.outlineVariant, 0.35), 0.5));
    painter.drawLines(lines.constData(), int(lines.size()));
}

void WhiteboardPainter::paintSelection(QPainter &painter, const WhiteboardObject &selected) const
{
    // Lengths divided by the zoom, so the frame keeps its size on screen.
    const double lineWidth = 1.5 / scale_;
    // At zoom 2 this is 3 board units, drawn as 6 pixels.
    const double handleRadius = 6 / scale_;
    const WhiteboardRect box = selected.bounds();
    painter.setPen(QPen(withOpacity(colors_.primary, 0.85), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.toRectF());
    // In handle order: top-left, top-right, bottom-left, bottom-right.
    const std::array<WhiteboardPoint, 4> corners = { box.topLeft(), box.topRight(), box.bottomLeft(),
        box.bottomRight() };
    const QPen outline(colors_.primary, lineWidth);
    for (const WhiteboardPoint &corner : corners) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.white);
        painter.drawEllipse(corner.toPointF(), handleRadius, handleRadius);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(corner.toPointF(), handleRadius, handleRadius);
    }
}

void WhiteboardPainter::paintCursor(QPainter &painter, const RemoteCursor &cursor) const
{
    // At zoom 2 and offset (10, 20), board point (100, 50) lands on (210, 120). The outline's
    // first point is (0, 0), so the pointer's tip sits exactly there.
    const QPointF s(cursor.point.x() * scale_ + offset_.x(), cursor.point.y() * scale_ + offset_.y());
    static constexpr std::array<QPointF, 7> pointer = { QPointF(0, 0), QPointF(16, 12), QPointF(10, 14),
        QPointF(13, 21), QPointF(10, 22), QPointF(7, 15), QPointF(0, 18) };
    QPolygonF polygon;
    polygon.reserve(int(pointer.size()));
    for (const QPointF &p : pointer)
        polygon.append(s + p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cursor.color);
    painter.drawPolygon(polygon);

    const WhiteboardTextLayout label(cursor.name, QString(), 10, QFont::Bold);
    const QSizeF text = label.size();
    // Still uses the cursor's brush and no pen. The box is 12 wider and 6 taller than the text: a
    // text of 40 × 12 gets 52 × 18.
    painter.drawRoundedRect(QRectF(QPointF(s.x() + 12, s.y() + 22),
                                QPointF(s.x() + 12 + text.width() + 12, s.y() + 22 + text.height() + 6)),
        6, 6);
    painter.setPen(colors_.white);
    // 6 right of and 3 below the box's corner, which centres the text in that padding.
    label.draw(painter, QPointF(s.x() + 18, s.y() + 25));
}
