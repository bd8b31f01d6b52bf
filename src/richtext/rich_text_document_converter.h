#pragma once

#include "richtext/rich_text_delta.h"

#include <QColor>
#include <QTextFormat>

class QTextDocument;

// Shows a RichTextDelta in a QTextDocument and reads it back, exactly.
//
// Each character format carries the inline attributes of its text, each block
// format the line attributes of its line, as JSON text in a user property;
// that property is what is read back, so unknown keys and unusual values
// survive. What they look like is derived from them: weight, slant,
// underline, strike-out, family, point size, colours and anchors for the
// inline attributes; heading level, alignment, margins and QTextList
// membership for the line attributes (consecutive list lines of the same kind
// form one QTextList, so ordered lines are numbered as one list). An embedded
// object is a U+FFFC character whose format carries the object.
//
// The message bubbles paint a document filled here; a link is an anchor whose
// href is the "link" value (QAbstractTextDocumentLayout::anchorAt finds it).
class RichTextDocumentConverter
{
public:
    static constexpr int AttributesProperty = QTextFormat::UserProperty + 0x5201;
    static constexpr int EmbedProperty = QTextFormat::UserProperty + 0x5202;

    RichTextDocumentConverter();

    // Text colour of links that set no "color" of their own.
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color) { m_linkColor = color; }

    // Replaces the whole content of document, its undo history included.
    void fill(QTextDocument *document, const RichTextDelta &delta) const;
    // Changes document into showing `target` with the fewest edits: the text
    // between the common start and the common end is replaced, then line
    // formats and lists are brought in line. One undo step.
    void update(QTextDocument *document, const RichTextDelta &target) const;

    static RichTextDelta toDelta(const QTextDocument *document);

    QTextCharFormat charFormat(const QJsonObject &inlineAttributes, const QJsonObject &lineAttributes) const;
    QTextBlockFormat blockFormat(const QJsonObject &lineAttributes) const;

private:
    QTextCharFormat unitFormat(const RichTextDelta::Op &unit, const QJsonObject &lineAttributes) const;

    QColor m_linkColor;
};
