/*
 * Shows a RichTextDelta in a QTextDocument and reads it back. Attributes are written twice: as
 * visible formats, and as JSON in custom format properties. toDelta() reads just the JSON, so
 * values that cannot be drawn survive the round trip and looks are not mistaken for attributes.
 * update() compares the document's current delta with the target, replaces the differing middle,
 * then goes through the lines to set block formats, lists and text looks. It relies on a position
 * in the delta being the same position in the QTextDocument, with block boundaries standing for
 * line breaks.
 */
#include "richtext/rich_text_document_converter.h"

#include <QFont>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace {

using Op = RichTextDelta::Op;

// Embedded objects have no painter of their own: they take no room.
constexpr int kEmbedObjectType = QTextFormat::UserObject + 1;
constexpr qreal kListIndent = 1;
constexpr qreal kQuoteMargin = 16;
// Sizes outside this range are kept in the document but not drawn as such:
// a message must not be able to make the layout enormous.
constexpr double kMinPointSize = 1;
constexpr double kMaxPointSize = 200;

// QJsonObject keeps its keys sorted, so equal objects give equal strings and stored properties can
// be compared directly.
QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject parsedObject(const QVariant &property)
{
    // Text or blocks without the property have no attributes.
    if (!property.isValid())
        return {};
    return QJsonDocument::fromJson(property.toString().toUtf8()).object();
}

// Numbers become their text form; a missing value becomes an empty string, which callers treat as
// not set.
QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Just the JSON value true counts; 1 or "true" is kept in the document but has no visible effect.
bool isTrue(const QJsonObject &attributes, const char *key)
{
    return attributes.value(QLatin1StringView(key)) == QJsonValue(true);
}

int headerLevel(const QJsonObject &lineAttributes)
{
    const QJsonValue header = lineAttributes.value(QLatin1StringView("header"));
    // toInt() yields 0 for a fraction such as 2.5, so that is no header, just like 0 or 7.
    const int level = header.isDouble() ? header.toInt() : 0;
    return level >= 1 && level <= 6 ? level : 0;
}

// Takes a number or a numeric string: 12 and "12" both give 12, while "12px", zero and negative
// values give no size. 500 is drawn as 200, and the stored JSON still says 500.
std::optional<double> pointSize(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double size = ok ? value.toDouble() : value.toString().toDouble(&ok);
    if (!ok || !std::isfinite(size) || size <= 0)
        return std::nullopt;
    return std::clamp(size, kMinPointSize, kMaxPointSize);
}

// Kinds other than "ordered" are drawn with a disc.
QTextListFormat listFormat(const QString &kind)
{
    QTextListFormat format;
    format.setStyle(
        kind == QLatin1StringView("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    format.setIndent(kListIndent);
    return format;
}

// A line break in both counts as the same: line formats are set afterwards.
bool sameUnit(const Op &a, const Op &b)
{
    return (a.isLineBreak() && b.isLineBreak()) || a == b;
}

} // namespace

RichTextDocumentConverter::RichTextDocumentConverter()
    : m_linkColor(QPalette().color(QPalette::Link))
{ }

QTextCharFormat RichTextDocumentConverter::charFormat(
    const QJsonObject &inlineAttributes, const QJsonObject &lineAttributes) const
{
    QTextCharFormat format;
    // Left unset when there is nothing to store, so plain text has the same format however it came
    // about and compares equal in update().
    if (!inlineAttributes.isEmpty())
        format.setProperty(AttributesProperty, compactJson(inlineAttributes));

    // Line looks first, so that the text's own size and family win.
    if (const int level = headerLevel(lineAttributes)) {
        format.setFontWeight(QFont::Bold);
        // Relative to the document's font: 2.0, 1.5, 1.2 times for levels 1 to 3.
        format.setProperty(QTextFormat::FontSizeAdjustment, std::max(0, 4 - level));
    }
    if (isTrue(lineAttributes, "code-block")) {
        format.setFontFamilies(QStringList { QStringLiteral("monospace") });
        format.setFontFixedPitch(true);
    }

    if (isTrue(inlineAttributes, "bold"))
        format.setFontWeight(QFont::Bold);
    if (isTrue(inlineAttributes, "italic"))
        format.setFontItalic(true);
    if (isTrue(inlineAttributes, "underline"))
        format.setFontUnderline(true);
    if (isTrue(inlineAttributes, "strike"))
        format.setFontStrikeOut(true);
    const QString family = text(inlineAttributes.value(QLatin1StringView("font")));
    if (!family.isEmpty())
        format.setFontFamilies(QStringList { family });
    if (const auto size = pointSize(inlineAttributes.value(QLatin1StringView("size"))))
        format.setFontPointSize(*size);
    const QColor color(text(inlineAttributes.value(QLatin1StringView("color"))));
    if (color.isValid())
        format.setForeground(color);
    const QColor background(text(inlineAttributes.value(QLatin1StringView("background"))));
    if (background.isValid())
        format.setBackground(background);
    const QJsonValue link = inlineAttributes.value(QLatin1StringView("link"));
    // Links are underlined even without the underline attribute. A colour that cannot be parsed
    // counts as none, so the link colour is used then.
    if (!link.isUndefined()) {
        format.setAnchor(true);
        format.setAnchorHref(text(link));
        format.setFontUnderline(true);
        if (!color.isValid())
            format.setForeground(m_linkColor);
    }
    return format;
}

QTextBlockFormat RichTextDocumentConverter::blockFormat(const QJsonObject &lineAttributes) const
{
    // The list index is not set here, because it depends on the neighbouring lines; update() adds
    // it.
    QTextBlockFormat format;
    if (lineAttributes.isEmpty())
        return format;
    format.setProperty(AttributesProperty, compactJson(lineAttributes));
    if (const int level = headerLevel(lineAttributes))
        format.setHeadingLevel(level);
    // An unknown value leaves the alignment unset but stays in the stored JSON.
    const QString align = text(lineAttributes.value(QLatin1StringView("align")));
    if (align == QLatin1StringView("left"))
        format.setAlignment(Qt::AlignLeft);
    else if (align == QLatin1StringView("center"))
        format.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1StringView("right"))
        format.setAlignment(Qt::AlignRight);
    else if (align == QLatin1StringView("justify"))
        format.setAlignment(Qt::AlignJustify);
    if (isTrue(lineAttributes, "blockquote")) {
        format.setProperty(QTextFormat::BlockQuoteLevel, 1);
        format.setLeftMargin(kQuoteMargin);
    }
    if (isTrue(lineAttributes, "code-block")) {
        format.setNonBreakableLines(true);
        format.setBackground(QColor(128, 128, 128, 40));
    }
    return format;
}

QTextCharFormat RichTextDocumentConverter::unitFormat(
    const RichTextDelta::Op &unit, const QJsonObject &lineAttributes) const
{
    QTextCharFormat format = charFormat(unit.attributes, lineAttributes);
    if (unit.isEmbed()) {
        format.setObjectType(kEmbedObjectType);
        format.setProperty(EmbedProperty, compactJson(unit.embed));
    }
    return format;
}

// Filling runs through undoable edits; dropping them keeps an undo from going back to the empty
// document.
void RichTextDocumentConverter::fill(QTextDocument *document, const RichTextDelta &delta) const
{
    document->clear();
    update(document, delta);
    document->clearUndoRedoStacks();
}

void RichTextDocumentConverter::update(QTextDocument *document, const RichTextDelta &target) const
{
    // Index i in both lists is also a document position, which lets the results below serve as
    // cursor positions.
    const QList<Op> from = toDelta(document).units();
    const QList<Op> to = target.units();
    // Both end with a line break, so the common end is never empty and
    // nothing is ever inserted after the document's last block.
    const int common = int(std::min(from.size(), to.size()));
    int prefix = 0;
    while (prefix < common - 1 && sameUnit(from[prefix], to[prefix]))
        ++prefix;
    // Limiting the suffix to what the prefix left over keeps the two from overlapping when text
    // repeats. From "aa\n" to "aaa\n" the prefix is 2 and the suffix stops at 1, so nothing is
    // removed and one "a" goes in at 2; unlimited, the suffix would be 3 and removedEnd would fall
    // before the prefix.
    int suffix = 0;
    while (suffix < common - prefix && sameUnit(from[from.size() - 1 - suffix], to[to.size() - 1 - suffix]))
        ++suffix;
    const int removedEnd = int(from.size()) - suffix;
    const int insertedEnd = int(to.size()) - suffix;

    QTextCursor cursor(document);
    // Makes the whole update a single undo step. The line loop below leaves with break and not
    // return, so that endEditBlock() is reached.
    cursor.beginEditBlock();
    if (removedEnd > prefix) {
        cursor.setPosition(prefix);
        cursor.setPosition(removedEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.setPosition(prefix);
    for (int i = prefix; i < insertedEnd;) {
        const Op &unit = to[i];
        if (unit.isLineBreak()) {
            // The new block copies the format of the block it splits; the line pass below replaces
            // it with the right one.
            cursor.insertBlock();
            ++i;
        } else if (unit.isEmbed()) {
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), unitFormat(unit, {}));
            ++i;
        } else {
            QString run;
            int j = i;
            while (j < insertedEnd && !to[j].isLineBreak() && !to[j].isEmbed()
                && to[j].attributes == unit.attributes) {
                run += to[j++].text;
            }
            // Inserted without line looks, since the line's attributes are applied below once all
            // blocks exist.
            cursor.insertText(run, charFormat(unit.attributes, {}));
            i = j;
        }
    }

    // Line formats, list membership and the looks that lines give their text.
    QTextList *list = nullptr;
    QString listKind;
    int lineStart = 0;
    QTextBlock block = document->begin();
    for (int i = 0; i < to.size(); ++i) {
        if (!to[i].isLineBreak())
            continue;
        const QJsonObject &attributes = to[i].attributes;
        Q_ASSERT(block.isValid() && block.position() == lineStart);
        // Q_ASSERT does nothing in release builds, so this check stops the loop there.
        if (!block.isValid())
            break;

        QTextBlockFormat format = blockFormat(attributes);
        const QJsonValue kind = attributes.value(QLatin1StringView("list"));
        if (kind.isString() && !kind.toString().isEmpty()) {
            if (!list || listKind != kind.toString()) {
                QTextList *own = block.textList();
                listKind = kind.toString();
                // An existing list is reused only by its first item. If the middle of three items
                // turns plain, the third still belongs to the old list but is not its first item,
                // so it gets a new list.
                if (own && own->item(0) == block && own->format().style() == listFormat(listKind).style()) {
                    list = own;
                } else {
                    cursor.setPosition(block.position());
                    list = cursor.createList(listFormat(listKind));
                }
            }
            // Setting a block format replaces the old one whole, and list membership is part of
            // it. Without the index the block would leave its list, which is just what happens to
            // lines that are no longer items.
            format.setObjectIndex(list->objectIndex());
        } else {
            list = nullptr;
        }

        // Must be worked out before the format is set below, after which both sides would be
        // equal.
        const bool lineChanged
            = block.blockFormat().property(AttributesProperty) != format.property(AttributesProperty);
        if (block.blockFormat() != format) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        // The block's own character format covers an empty line, which has no fragments for the
        // loop below to restyle.
        const QTextCharFormat lineLook = charFormat({}, attributes);
        if (block.charFormat() != lineLook) {
            cursor.setPosition(block.position());
            cursor.setBlockCharFormat(lineLook);
        }

        // Text of a line whose looks changed, or that the edit touched.
        if (lineChanged || (lineStart <= insertedEnd && i >= prefix)) {
            // Collected first: formatting merges and splits fragments.
            QList<std::pair<int, int>> restyle;
            // By now the text matches the target, so a fragment's position indexes the target
            // units. Its first unit speaks for the whole fragment, because a fragment has one
            // format and so one set of stored attributes.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat() != unitFormat(to[fragment.position()], attributes))
                    restyle.append({ fragment.position(), fragment.length() });
            }
            for (const auto &[position, length] : restyle) {
                cursor.setPosition(position);
                cursor.setPosition(position + length, QTextCursor::KeepAnchor);
                // setCharFormat() replaces instead of merging, so looks the line no longer gives,
                // such as a header's bold, disappear. Positions collected earlier still hold
                // because formatting does not move text.
                cursor.setCharFormat(unitFormat(to[position], attributes));
            }
        }
        lineStart = i + 1;
        block = block.next();
    }
    cursor.endEditBlock();
}

RichTextDelta RichTextDocumentConverter::toDelta(const QTextDocument *document)
{
    QList<Op> ops;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QJsonObject attributes = parsedObject(format.property(AttributesProperty));
            const QJsonObject embed = parsedObject(format.property(EmbedProperty));
            // A U+FFFC without a stored object is kept as ordinary text.
            if (embed.isEmpty()) {
                ops.append(Op { fragment.text(), {}, attributes });
                continue;
            }
            // Neighbouring equal embeds can share one fragment, so each placeholder becomes its
            // own operation. Other characters that carry the embed's format are read as text.
            for (const QChar c : fragment.text()) {
                if (c == QChar::ObjectReplacementCharacter)
                    ops.append(Op { {}, embed, attributes });
                else
                    ops.append(Op { QString(c), {}, attributes });
            }
        }
        // Block boundaries are not part of any fragment, so the break is added here. The last
        // block gets one too, which gives the document its final line break.
        ops.append(
            Op { QStringLiteral("\n"), {}, parsedObject(block.blockFormat().property(AttributesProperty)) });
    }
    return RichTextDelta::fromOps(std::move(ops));
}
