#pragma once

#include "conversation/ui/bubbles/message_bubble.h"

#include <QColor>
#include <QSize>

class QPainter;

// The line at the end of a text bubble: "изм." for an edited message, the
// mark of a disappearing one, the time and, on own messages, the delivery
// mark. Also the delivery mark alone, for the bubbles with footers of their
// own.
class BubbleFooter
{
public:
    BubbleFooter(const BubbleInputs &inputs);

    bool edited() const { return m_edited; }
    bool disappearing() const { return m_disappearing; }

    QSize size() const;
    // Drawn against the right edge of rect.
    void paint(QPainter &painter, const QRect &rect) const;

    // The delivery mark of an own message at `rect` (its glyph and opacity
    // follow the status); nothing for BubbleStatus::none.
    static void paintStatus(QPainter &painter, const QRectF &rect, BubbleStatus status);
    static double statusWidth(BubbleStatus status);

    static constexpr int kGapAbove = 4;

private:
    bool m_edited = false;
    bool m_disappearing = false;
    bool m_isMe = false;
    QString m_time;
    BubbleStatus m_status = BubbleStatus::none;
    QColor m_colour;
};
