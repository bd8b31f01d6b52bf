#pragma once

#include "conversation/ui/bubbles/bubble_document.h"

#include <QColor>
#include <QSizeF>
#include <QTextLayout>

struct ColorScheme;
class InlineMarkdown;
class QTextCharFormat;

// A plain paragraph of a text bubble (InlineMarkdown) laid out with one
// QTextLayout, where a Markdown part would otherwise take a QTextDocument.
// It looks the same as the document TextBubble::buildMarkup makes of the
// same text, to the pixel: the same font, runs, line breaking, line height
// (138 % of each line, as the document spaces a block with that height)
// and link and code colours.
class InlineTextBody
{
public:
    InlineTextBody(const InlineMarkdown &text, bool isMe, double fontSize, const ColorScheme &scheme);
    ~InlineTextBody();
    InlineTextBody(const InlineTextBody &) = delete;
    InlineTextBody &operator=(const InlineTextBody &) = delete;

    // Breaks the text into `width`; returns the size it takes (never wider
    // than the width, narrower when the lines are shorter).
    QSizeF layout(double width);
    QSizeF size() const { return m_size; }
    // The link runs, line by line, in body coordinates.
    const QList<BubbleDocument::Anchor> &anchors() const { return m_anchors; }
    // Text colour for runs without their own.
    void setTextColour(const QColor &colour) { m_textColour = colour; }

    void paint(QPainter &painter, const QPointF &topLeft) const;

    // How a bubble's Markdown shows links and inline code; the document path
    // styles its runs with the same.
    static void styleLink(QTextCharFormat &format, bool isMe, const ColorScheme &scheme);
    static void styleCode(QTextCharFormat &format, bool isMe, double fontSize, const ColorScheme &scheme);

    // The line height of a bubble's text, in percent of each line's own.
    static constexpr double kLineHeightPercent = 138;

private:
    QTextLayout m_layout;
    QList<QTextLayout::FormatRange> m_links;
    QColor m_textColour;
    QSizeF m_size;
    QList<BubbleDocument::Anchor> m_anchors;
};
