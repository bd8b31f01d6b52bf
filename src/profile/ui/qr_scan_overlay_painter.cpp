#include "profile/ui/qr_scan_overlay_painter.h"

#include <QPainter>
#include <QPainterPath>

QrScanOverlayPainter::QrScanOverlayPainter(QColor borderColor)
    : m_borderColor(std::move(borderColor))
{ }

QColor QrScanOverlayPainter::dimColor()
{
    QColor dim(Qt::black);
    dim.setAlphaF(0.65);
    return dim;
}

QRectF QrScanOverlayPainter::holeRect(const QSizeF &size)
{
    return QRectF(size.width() / 2 - kHoleSize / 2, size.height() / 2 - kHoleSize / 2, kHoleSize, kHoleSize);
}

void QrScanOverlayPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const QRectF hole = holeRect(size);
    QPainterPath holePath;
    holePath.addRoundedRect(hole, kHoleRadius, kHoleRadius);
    // The whole canvas and the hole in one even-odd path: the hole is the
    // one place the fill skips, so the camera shows through it untouched.
    QPainterPath mask;
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(QPointF(0, 0), size));
    mask.addPath(holePath);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(mask, dimColor());
    painter.setPen(QPen(m_borderColor, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(holePath);
    painter.restore();
}
