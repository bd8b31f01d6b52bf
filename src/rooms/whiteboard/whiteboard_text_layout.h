#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;

// Text of the board laid out left to right without a width limit: only
// line breaks in the text start new lines. A layout of no text keeps one
// (empty) line, so an empty text is 0 wide and one line high.
//
// Sizes are logical pixels and fractional (a resize adds a quarter of the
// drag), but Qt rounds every font size to whole pixels (setPixelSize takes
// an int, and a point size is rounded to pixels when the font is loaded).
// The text is therefore laid out at the next whole pixel size and scaled
// down to the fractional one, both when measured and when drawn; a whole
// size is laid out as it is.
class WhiteboardTextLayout
{
public:
    // Beyond this, layouts are scaled up from it: Qt cannot load a font of
    // any size (at 10^5 pixels it falls back to a box of another size).
    static constexpr double kMaxLayoutPixelSize = 512;

    // `family` empty or "Default": the application's default family. A size
    // that is not positive lays out nothing (a 0 × 0 box).
    WhiteboardTextLayout(const QString &text, const QString &family, double pixelSize, QFont::Weight weight);

    QSizeF size() const { return size_; }
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    bool unsized_;
    double scale_ = 1;
    QTextLayout layout_;
    QSizeF size_ { 0, 0 };
};
