#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

struct ColorScheme;
class QPainter;
class QRectF;

// The fonts, colours and text fitting that every bubble kind shares.
namespace BubbleText {

// Sizes in logical pixels.
QFont font(double size, bool bold = false, bool italic = false);
QFont monospace(double size);

// Main text: white on own bubbles, the on-surface colour on others.
QColor mainColour(bool isMe, const ColorScheme &scheme);
// Secondary text: white at 80 % on own bubbles, on-surface-variant on others.
QColor secondaryColour(bool isMe, const ColorScheme &scheme);
// Links: #00E5FF on own bubbles; on others #18FFFF in a dark theme and
// #0D47A1 in a light one.
QColor linkColour(bool isMe, const ColorScheme &scheme);
// The tint behind links: black at `ownOpacity` on own bubbles, white at 8 %
// on others in a dark theme, #E3F2FD in a light one.
QColor linkBackground(bool isMe, const ColorScheme &scheme, double ownOpacity = 0.2);

// A sender's name colour: the sum of the name's UTF-16 code units modulo 9
// picks red, pink, purple, deep purple, indigo, blue, teal, green or orange
// (their 400 shades); an empty name gets the primary colour.
QColor senderColour(const QString &name, const ColorScheme &scheme);

// The text broken into at most maxLines lines of `width`, the last one ended
// by "…" when the text did not fit.
QStringList fitLines(const QString &text, const QFont &font, double width, int maxLines);
// Draws lines from the top of rect, one line height apart.
void drawLines(QPainter &painter, const QRectF &rect, const QStringList &lines, const QFont &font,
    const QColor &colour, Qt::Alignment alignment = Qt::AlignLeft);

// A glyph of the Material Icons font.
void drawIcon(QPainter &painter, const QRectF &rect, char16_t codePoint, const QColor &colour);

// One line of text in the painter's font and pen, placed in rect by the
// alignment (left and top unless told), not clipped. The line is shaped once
// and kept (the latest few thousand lines of any font): a list paints the
// same rows frame after frame. fitLines() keeps the lines it gives, so
// painting them shapes nothing.
void drawLine(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text);
// Shapes and keeps a line ahead of painting it (while laying out).
void prepareLine(const QString &text, const QFont &font);

} // namespace BubbleText
