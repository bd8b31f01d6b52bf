/*
 * Chooses the fonts and colours of bubble text, breaks text into lines that fit, and paints single
 * lines, stacks of lines and icon glyphs. Stacks and icons are both painted through the
 * single-line routine, which takes its font and pen from the painter. That routine draws from a
 * shared cache of shaped lines, which fitting and preparing fill ahead of time. A later paint
 * finds its line ready as long as text and font match and the entry has not been evicted.
 */
#include "conversation/ui/bubbles/bubble_text.h"

#include "core/ui/theme/app_theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

#include <cmath>

namespace BubbleText {

namespace {

// Shaped lines by font and text.
QCache<QString, QStaticText> &shapedLines()
{
    // Each entry is inserted at the default cost of 1, so the limit counts lines, whatever their
    // length.
    static QCache<QString, QStaticText> cache(4096);
    return cache;
}

// The cache owns the result: use the reference before the next call, whose insert may evict and
// delete it.
const QStaticText &shaped(const QString &text, const QFont &font)
{
    QCache<QString, QStaticText> &cache = shapedLines();
    // The separator keeps the end of the font key from running into the start of the text.
    const QString key = font.key() + QChar(0x1F) + text;
    if (QStaticText *kept = cache.object(key))
        return *kept;
    auto *line = new QStaticText(text);
    line->setTextFormat(Qt::PlainText);
    line->prepare(QTransform(), font);
    cache.insert(key, line);
    return *line;
}

} // namespace

QFont font(double size, bool bold, bool italic)
{
    TextStyle style;
    style.size = size;
    style.weight = bold ? QFont::Bold : QFont::Normal;
    QFont result = AppTheme::font(style);
    result.setItalic(italic);
    return result;
}

QFont monospace(double size)
{
    QFont result(QStringLiteral("monospace"));
    result.setStyleHint(QFont::Monospace);
    result.setFixedPitch(true);
    // QFont refuses a pixel size of zero or less, hence the floor of 1; halves round up, so 13.5
    // gives 14.
    result.setPixelSize(std::max(1, int(std::lround(size))));
    return result;
}

QColor mainColour(bool isMe, const ColorScheme &scheme)
{
    return isMe ? QColor(Qt::white) : scheme.onSurface;
}

QColor secondaryColour(bool isMe, const ColorScheme &scheme)
{
    return isMe ? withOpacity(Qt::white, 0.8) : scheme.onSurfaceVariant;
}

QColor linkColour(bool isMe, const ColorScheme &scheme)
{
    if (isMe)
        return QColor(0x00, 0xE5, 0xFF);
    return scheme.brightness == Brightness::dark ? QColor(0x18, 0xFF, 0xFF) : QColor(0x0D, 0x47, 0xA1);
}

QColor linkBackground(bool isMe, const ColorScheme &scheme, double ownOpacity)
{
    if (isMe)
        return withOpacity(Qt::black, ownOpacity);
    return scheme.brightness == Brightness::dark ? withOpacity(Qt::white, 0.08) : QColor(0xE3, 0xF2, 0xFD);
}

QColor senderColour(const QString &name, const ColorScheme &scheme)
{
    // Material red, pink, purple, deep purple, indigo, blue, teal, green and
    // orange at 400.
    static const QRgb palette[9]
        = { 0xEF5350, 0xEC407A, 0xAB47BC, 0x7E57C2, 0x5C6BC0, 0x42A5F5, 0x26A69A, 0x66BB6A, 0xFFA726 };
    if (name.isEmpty())
        return scheme.primary;
    quint64 sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    // "Al" sums to 65 + 108 = 173, and 173 % 9 = 2 picks the third colour, 0xAB47BC.
    return QColor(palette[sum % 9]);
}

QStringList fitLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0)
        return lines;
    const QFontMetricsF metrics(font);
    QString prepared = text;
    // QTextLayout breaks at a line separator, not at a newline. The swap is one character for one,
    // so positions stay the same.
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        // With maxLines 3 this holds once two lines are kept: the third takes everything left, and
        // elidedText() returns it uncut if it fits.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            QString rest = prepared.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, std::max(1.0, width)));
            break;
        }
        // The separator and the spaces at a wrap belong to the line's range but must not count in
        // its width when it is aligned.
        lines.append(
            prepared.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    for (const QString &line : std::as_const(lines))
        shaped(line, font);
    return lines;
}

void prepareLine(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return;
    QFont plain = font;
    // drawLine() looks its lines up without underline, so the key has to be made the same way
    // here.
    plain.setUnderline(false);
    shaped(text, plain);
}

void drawLine(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    if (text.isEmpty())
        return;
    // Kept lines misplace their underline: it is drawn here instead.
    QFont font = painter.font();
    const bool underline = font.underline();
    font.setUnderline(false);
    const QStaticText &line = shaped(text, font);
    const QSizeF size = line.size();
    double x = rect.left();
    // A 40 wide line in a 100 wide rect starts 30 in; a 120 wide one starts 10 before the left
    // edge and overhangs both sides equally.
    if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - size.width();
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - size.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - size.height();
    if (underline) {
        painter.save();
        // The painter's font must equal the one the line was prepared with, or QStaticText lays it
        // out again.
        painter.setFont(font);
        painter.drawStaticText(QPointF(x, y), line);
        painter.restore();
        const QFontMetricsF metrics(font);
        // The line's y plus the ascent is the baseline, from which underlinePos() measures down;
        // the bar is at least 1 thick so that it stays visible.
        painter.fillRect(QRectF(x, y + metrics.ascent() + metrics.underlinePos(), size.width(),
                             std::max(1.0, metrics.lineWidth())),
            painter.pen().color());
        return;
    }
    painter.drawStaticText(QPointF(x, y), line);
}

void drawLines(QPainter &painter, const QRectF &rect, const QStringList &lines, const QFont &font,
    const QColor &colour, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    double y = rect.top();
    // Only the top, left and width of rect matter: lines past its bottom are still drawn, and an
    // empty line still takes up its row.
    for (const QString &line : lines) {
        drawLine(painter, QRectF(rect.left(), y, rect.width(), metrics.height()),
            alignment | Qt::AlignVCenter, line);
        y += metrics.height();
    }
    painter.restore();
}

void drawIcon(QPainter &painter, const QRectF &rect, char16_t codePoint, const QColor &colour)
{
    painter.save();
    painter.setFont(AppTheme::iconFont(rect.height()));
    painter.setPen(colour);
    drawLine(painter, rect, Qt::AlignCenter, QString(QChar(codePoint)));
    painter.restore();
}

} // namespace BubbleText
