#include "conversation/ui/bubbles/bubble_painter.h"

#include <QLinearGradient>
#include <QPainter>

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

void BubblePainter::paint(QPainter &painter, const QSizeF &size) const
{
    const QPainterPath path = outline(size, m_style.isMe, m_style.tail);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow one pixel down: two faint layers stand in for elevation 2.
    // The outline covers all of them but a band along its bottom, so only
    // that band is filled: a list paints many bubbles every frame.
    painter.save();
    const double band = BubbleStyle::kRadius + 1;
    painter.setClipRect(QRectF(-1, size.height() - band, size.width() + 2, band + 3), Qt::IntersectClip);
    painter.setBrush(QColor(0, 0, 0, 13));
    painter.drawPath(path.translated(0, 1));
    painter.setBrush(QColor(0, 0, 0, 6));
    painter.drawPath(path.translated(0, 2));
    painter.restore();

    if (m_style.gradient) {
        QLinearGradient gradient(0, 0, size.width(), 0);
        gradient.setStops(*m_style.gradient);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(m_style.fill);
    }
    painter.drawPath(path);

    QColor edge(Qt::white);
    edge.setAlphaF(m_style.isMe ? 0.2 : 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, 0.5));
    painter.drawPath(path);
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
