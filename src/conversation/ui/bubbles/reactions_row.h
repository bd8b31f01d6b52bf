#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QStringList>

class ChatMessage;
class QPainter;
struct ColorScheme;

// The row of reaction chips under a bubble: one chip per distinct reaction
// text, in the order each first occurs, with its count when above 1. The
// chips do not react to taps.
class ReactionsRow
{
public:
    struct Chip
    {
        QString text;
        int count = 0;
        QRect rect; // in row coordinates
    };

    // The values of "reactions" (a map, or the JSON text of one); a value
    // that is no text counts by its text form. Anything else: none.
    static QStringList values(const ChatMessage &message);

    ReactionsRow(const QStringList &values, const ColorScheme &scheme);

    bool isEmpty() const { return m_chips.isEmpty(); }
    const QList<Chip> &chips() const { return m_chips; }
    // Wraps the chips into `width`; returns the row's size.
    QSize layout(int width);
    void paint(QPainter &painter, QPoint topLeft) const;

    // The row's margin under the outline, on its left, top and right.
    static constexpr int kMargin = 4;

private:
    QList<Chip> m_chips;
    QColor m_fill, m_border, m_countColour;
};
