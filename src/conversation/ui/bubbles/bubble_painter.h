#pragma once

#include "conversation/ui/bubbles/bubble_style.h"

#include <QPainterPath>
#include <QSizeF>

class QPainter;

// Draws a bubble's outline: a rectangle rounded by 18 whose bottom corner on
// the sender's side (right for own, left for others) is square when the style
// has a tail, with a faint shadow, the fill (or gradient) and a thin light
// edge.
class BubblePainter
{
public:
    explicit BubblePainter(BubbleStyle style);

    const BubbleStyle &style() const { return m_style; }

    static QPainterPath outline(const QSizeF &size, bool isMe, bool tail);
    // A card drawn in a bubble's place (a poll, a bot card): rounded by
    // `radius`, its bottom corner on the sender's side by 6.
    static QPainterPath cardOutline(const QRectF &rect, bool isMe, double radius);
    // Paints with (0, 0) at the bubble's top left.
    void paint(QPainter &painter, const QSizeF &size) const;
    // A change of side or gradient alone keeps the old picture: only the fill
    // colour and the tail decide.
    bool shouldRepaint(const BubblePainter &old) const;

private:
    BubbleStyle m_style;
};
