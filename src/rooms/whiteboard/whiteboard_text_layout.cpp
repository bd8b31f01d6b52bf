#include "rooms/whiteboard/whiteboard_text_layout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace {

// Qt lays text out on QFixed (26.6 fixed point in an int); a line this wide
// is as good as no limit, and only the text's line breaks start lines.
constexpr double kNoWidthLimit = 0x01000000;

bool drawable(double pixelSize)
{
    return pixelSize > 0 && std::isfinite(pixelSize);
}

// The whole pixel size the text is laid out at (saturated in double before
// it becomes an int).
int layoutPixelSize(double pixelSize)
{
    return int(std::clamp(std::ceil(pixelSize), 1.0, WhiteboardTextLayout::kMaxLayoutPixelSize));
}

QFont layoutFont(const QString &family, int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    if (!family.isEmpty() && family != QLatin1String("Default"))
        font.setFamilies({ family });
    font.setWeight(weight);
    font.setPixelSize(pixelSize);
    return font;
}

QString withLineSeparators(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

WhiteboardTextLayout::WhiteboardTextLayout(const QString &text, const QString &family, double pixelSize,
    QFont::Weight weight)
    : unsized_(!drawable(pixelSize))
    , scale_(unsized_ ? 1.0 : pixelSize / layoutPixelSize(pixelSize))
    , layout_(unsized_ ? QString() : withLineSeparators(text),
          layoutFont(family, unsized_ ? 1 : layoutPixelSize(pixelSize), weight))
{
    if (unsized_)
        return;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    double width = 0;
    double y = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(kNoWidthLimit);
        line.setPosition(QPointF(0, y));
        // QTextLine::height() rounds up to whole pixels; the box keeps the
        // fraction, as the width does.
        y += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
    }
    layout_.endLayout();
    size_ = QSizeF(width * scale_, y * scale_);
}

void WhiteboardTextLayout::draw(QPainter &painter, QPointF topLeft) const
{
    if (unsized_)
        return;
    painter.save();
    painter.translate(topLeft);
    painter.scale(scale_, scale_);
    layout_.draw(&painter, QPointF(0, 0));
    painter.restore();
}
