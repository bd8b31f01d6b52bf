#include "conversation/ui/bubbles/bubble_frame.h"

#include "conversation/ui/bubbles/bubble_painter.h"

#include <QPainter>

#include <algorithm>

BubbleFrame::BubbleFrame(BubbleStyle style, QMargins padding)
    : m_style(std::move(style))
    , m_padding(padding)
{ }

QMargins BubbleFrame::insets() const
{
    QMargins insets = m_padding;
    if (m_style.tail) {
        if (m_style.isMe)
            insets.setRight(insets.right() + kTailExtra);
        else
            insets.setLeft(insets.left() + kTailExtra);
    }
    return insets;
}

QSize BubbleFrame::outerSize(const QSize &content) const
{
    const QMargins m = insets();
    return { content.width() + m.left() + m.right(), content.height() + m.top() + m.bottom() };
}

QRect BubbleFrame::contentRect(const QRect &frame) const
{
    return frame.marginsRemoved(insets());
}

int BubbleFrame::contentWidth(int frameWidth) const
{
    const QMargins m = insets();
    return std::max(0, frameWidth - m.left() - m.right());
}

void BubbleFrame::paint(QPainter &painter, const QRect &frame) const
{
    painter.save();
    painter.translate(frame.topLeft());
    BubblePainter(m_style).paint(painter, frame.size());
    painter.restore();
}
