#pragma once

#include "conversation/ui/bubbles/bubble_style.h"

#include <QMargins>
#include <QRect>
#include <QSize>

class QPainter;

// The outline around a bubble's content: the content is inset by the base
// padding plus kTailExtra on the sender's side when the style has a tail
// (right for own, left for others), and the outline is painted behind it over
// the whole padded size. The frame has no size of its own.
class BubbleFrame
{
public:
    static constexpr int kTailExtra = 6;

    BubbleFrame(BubbleStyle style, QMargins padding);

    const BubbleStyle &style() const { return m_style; }
    // The padding with the tail's extra room.
    QMargins insets() const;
    QSize outerSize(const QSize &content) const;
    // The content's place inside a frame drawn at `frame`.
    QRect contentRect(const QRect &frame) const;
    // The widest content that fits a frame of this width.
    int contentWidth(int frameWidth) const;

    void paint(QPainter &painter, const QRect &frame) const;

private:
    BubbleStyle m_style;
    QMargins m_padding;
};
