/*
 * Lays out and paints a paragraph of parsed inline Markdown with a single QTextLayout instead of a
 * whole document. Construction turns the parsed runs into character formats and sets the link
 * ranges aside. layout() then breaks the text at a width, and records the resulting size and the
 * rectangles each link covers. paint() draws the lines of the latest layout(), so that call has to
 * come first, and again whenever the width changes.
 */
#include "conversation/ui/bubbles/inline_text_body.h"

#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/inline_markdown.h"
#include "core/ui/theme/app_theme.h"

#include <QPainter>
#include <QTextCharFormat>

#include <cmath>

namespace {

// The options a QTextDocument gives the layout of a left-to-right block.
QTextOption blockOption()
{
    QTextOption option(Qt::AlignLeading | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction can be fixed because InlineMarkdown::read() declines right-to-left text.
    option.setTextDirection(Qt::LeftToRight);
    option.setTabStopDistance(80);
    return option;
}

// The document's layout keeps its positions in 1/64 pixel.
double toFixed(double value)
{
    // For example 18.3 * 64 = 1171.2 rounds to 1171, which gives 18.296875.
    return std::round(value * 64.0) / 64.0;
}

} // namespace

InlineTextBody::InlineTextBody(
    const InlineMarkdown &text, bool isMe, double fontSize, const ColorScheme &scheme)
    : m_layout(text.text(), BubbleText::font(fontSize))
    , m_textColour(BubbleText::mainColour(isMe, scheme))
{
    m_layout.setTextOption(blockOption());
    // Painting a bubble again (a scroll back) shapes nothing again.
    m_layout.setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(text.runs().size());
    for (const InlineMarkdown::Run &run : text.runs()) {
        QTextLayout::FormatRange range;
        // Runs count characters of the shown text, the same string the layout holds, so their
        // positions carry over unchanged.
        range.start = run.start;
        range.length = run.length;
        switch (run.kind) {
        case InlineMarkdown::Run::Kind::strong:
            range.format.setFontWeight(QFont::Bold);
            break;
        case InlineMarkdown::Run::Kind::emphasis:
            range.format.setFontItalic(true);
            break;
        case InlineMarkdown::Run::Kind::underline:
            range.format.setFontUnderline(true);
            break;
        case InlineMarkdown::Run::Kind::code:
            styleCode(range.format, isMe, fontSize, scheme);
            break;
        case InlineMarkdown::Run::Kind::link:
            range.format.setAnchor(true);
            range.format.setAnchorHref(run.href);
            styleLink(range.format, isMe, scheme);
            // A link without a target keeps the link look but yields no anchor rectangle.
            if (!run.href.isEmpty())
                m_links.append(range);
            break;
        }
        formats.append(range);
    }
    // Bold and monospace runs change glyph widths, so the formats have to be in place before lines
    // are broken.
    m_layout.setFormats(formats);
}

InlineTextBody::~InlineTextBody() = default;

void InlineTextBody::styleLink(QTextCharFormat &format, bool isMe, const ColorScheme &scheme)
{
    const QColor link = BubbleText::linkColour(isMe, scheme);
    format.setForeground(link);
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    format.setUnderlineColor(link);
    format.setBackground(BubbleText::linkBackground(isMe, scheme));
}

void InlineTextBody::styleCode(QTextCharFormat &format, bool isMe, double fontSize, const ColorScheme &scheme)
{
    // At a font size of 15 this asks for 13.5, which monospace() rounds to 14 pixels.
    format.setFont(BubbleText::monospace(fontSize - 1.5));
    format.setForeground(isMe ? QColor(Qt::white) : scheme.primary);
    format.setBackground(
        isMe ? withOpacity(Qt::white, 0.15) : withOpacity(scheme.surfaceContainerHighest, 0.4));
}

QSizeF InlineTextBody::layout(double width)
{
    width = std::max(1.0, width);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    double y = 0;
    double ideal = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        // Must precede the reading of line.height() below, which then counts the font's leading.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Only the step to the next line is scaled; the line's own height, used for the anchors
        // below, is not.
        y += toFixed(spacing.lineHeight(line.height()));
        ideal = std::max(ideal, line.naturalTextWidth());
    }
    m_layout.endLayout();
    // The width shrinks to the widest line, so short text gets a narrow bubble: 120.3 within 200
    // gives 121. Rounding up keeps fractions from being cut off.
    m_size = QSizeF(std::ceil(std::min(ideal, width)), std::ceil(y));

    // Rectangles from an earlier width no longer match the new line breaks.
    m_anchors.clear();
    for (const QTextLayout::FormatRange &link : std::as_const(m_links)) {
        const int end = link.start + link.length;
        for (int i = 0; i < m_layout.lineCount(); ++i) {
            const QTextLine line = m_layout.lineAt(i);
            // A wrapped link gets one rectangle per line it touches. A link over 10 to 18, with
            // lines covering 0 to 14 and 14 to 30, gives the pieces 10 to 14 and 14 to 18.
            const int from = std::max(link.start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const double x1 = line.cursorToX(from);
            const double x2 = line.cursorToX(to);
            m_anchors.append({ QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()),
                link.format.anchorHref() });
        }
    }
    return m_size;
}

void InlineTextBody::paint(QPainter &painter, const QPointF &topLeft) const
{
    const QPen pen = painter.pen();
    // The pen colours only text whose format sets no foreground; links and code bring their own.
    // The caller's pen is put back afterwards.
    painter.setPen(m_textColour);
    m_layout.draw(&painter, topLeft);
    painter.setPen(pen);
}
