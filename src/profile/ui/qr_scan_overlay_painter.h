#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The scanner's mask over the camera picture: everything but a rounded hole
// in the middle is dimmed, and the hole is outlined. Its only changing value
// is the border colour (the theme's primary), so a new painter needs a
// repaint only when that differs.
class QrScanOverlayPainter
{
public:
    static constexpr qreal kHoleSize = 260;
    static constexpr qreal kHoleRadius = 24;
    static constexpr qreal kBorderWidth = 3;

    explicit QrScanOverlayPainter(QColor borderColor);

    static QColor dimColor();
    QColor borderColor() const { return m_borderColor; }
    // The hole of a canvas of `size`: centred, kHoleSize square.
    static QRectF holeRect(const QSizeF &size);

    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const QrScanOverlayPainter &old) const { return old.m_borderColor != m_borderColor; }

private:
    QColor m_borderColor;
};
