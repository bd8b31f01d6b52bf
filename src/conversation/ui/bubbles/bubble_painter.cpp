#include "conversation/ui/bubbles/bubble_painter.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

BubblePainter::BubblePainter(BubbleStyle style)
    : m_style(std::move(style))
{ }

QPainterPath BubblePainter::outline(const QSizeF &size, bool isMe, bool tail)
{
    const double w = size.width();
    const double h = size.height();
    const double r = BubbleStyle::kRadius;
    QPainterPath path;
    path.moveTo(r, 0);
    path.lineTo(w - r, 0);
    path.quadTo(w, 0, w, r);
    path.lineTo(w, h - r);
    if (isMe && tail) {
        path.lineTo(w, h);
        path.lineTo(w - r, h);
    } else {
        path.quadTo(w, h, w - r, h);
    }
    path.lineTo(r, h);
    if (!isMe && tail) {
        path.lineTo(0, h);
        path.lineTo(0, h - r);
    } else {
        path.quadTo(0, h, 0, h - r);
    }
    path.lineTo(0, r);
    path.quadTo(0, 0, r, 0);
    path.closeSubpath();
    return path;
}

namespace {

// Qt's raster engine hands a fill of more than about a hundred spans to its
// thread pool and waits for it; a list paints dozens of bubble fills a frame,
// and on a busy machine each wait for a pooled thread can take milliseconds.
// Filled in bands of a few rows each, a fill stays on this thread. The
// rounded ends give many spans a row (one per pixel of the curve), so they
// get the thinner bands. Bands meet on whole device rows, where the clip
// changes no pixel's coverage: the picture is the same as filled at once.
constexpr int kEndBandRows = 10;
constexpr int kMiddleBandRows = 24;
// What an outline paints beyond its size: antialiasing, the edge's pen and
// the shadow two pixels down.
constexpr int kOverhang = 4;

bool onWholePixels(const QTransform &transform)
{
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
}

} // namespace

void BubblePainter::paint(QPainter &painter, const QSizeF &size, Rows rows) const
{
    const QPainterPath path = outline(size, m_style.isMe, m_style.tail);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QBrush fill(m_style.fill);
    if (m_style.gradient) {
        QLinearGradient gradient(0, 0, size.width(), 0);
        gradient.setStops(*m_style.gradient);
        fill = QBrush(gradient);
    }
    QColor edge(Qt::white);
    edge.setAlphaF(m_style.isMe ? 0.2 : 0.5);
    // A soft shadow one pixel down: two faint layers stand in for elevation 2.
    // The outline covers all of them but a band along its bottom, so only
    // that band is filled: a list paints many bubbles every frame.
    const double shadowTop = size.height() - (BubbleStyle::kRadius + 1);
    const double shadowBottom = size.height() + 3;

    const auto paintRows = [&](double top, double bottom) {
        painter.save();
        const double left = -kOverhang, width = size.width() + 2 * kOverhang;
        painter.setClipRect(QRectF(left, top, width, bottom - top), Qt::IntersectClip);
        if (bottom > shadowTop && top < shadowBottom) {
            painter.save();
            painter.setClipRect(
                QRectF(-1, shadowTop, size.width() + 2, shadowBottom - shadowTop), Qt::IntersectClip);
            painter.setBrush(QColor(0, 0, 0, 13));
            painter.drawPath(path.translated(0, 1));
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawPath(path.translated(0, 2));
            painter.restore();
        }
        painter.setBrush(fill);
        painter.drawPath(path);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(edge, 0.5));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.restore();
    };

    if (rows == Rows::atOnce || !onWholePixels(painter.deviceTransform())) {
        // Bands between pixel rows would change the picture: all at once.
        paintRows(-kOverhang, size.height() + kOverhang);
    } else {
        const double end = size.height() + kOverhang;
        const double ends = BubbleStyle::kRadius + 2;
        for (double top = -kOverhang; top < end;) {
            const bool inEnd = top < ends || top + kMiddleBandRows > size.height() - ends;
            const double bottom = std::min(end, top + (inEnd ? kEndBandRows : kMiddleBandRows));
            paintRows(top, bottom);
            top = bottom;
        }
    }
    painter.restore();
}

bool BubblePainter::shouldRepaint(const BubblePainter &old) const
{
    return !(old.m_style.fill == m_style.fill && old.m_style.tail == m_style.tail);
}

QPainterPath BubblePainter::cardOutline(const QRectF &r, bool isMe, double radius)
{
    const double big = radius, small = 6;
    const double br = isMe ? small : big;
    const double bl = isMe ? big : small;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    path.closeSubpath();
    return path;
}
