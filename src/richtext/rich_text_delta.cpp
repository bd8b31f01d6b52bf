/*
 * Builds documents in normal form and answers questions about positions in them. The plain-text
 * and JSON factories both end in fromOps(), which cleans and splits the inserts, merges equal
 * neighbours and adds a missing final line break. The readers depend on that result: they walk the
 * operations with a running position and take for granted that the list is not empty and that a
 * line break follows the text. Malformed JSON leaves by an exception before a document exists, so
 * a caller does not get half of one.
 */
#include "richtext/rich_text_delta.h"

#include "richtext/rich_text_delta_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QChar kLineBreak = QLatin1Char('\n');
const QChar kEmbedChar = QChar::ObjectReplacementCharacter;
const QLatin1StringView kLinkKey("link");

[[noreturn]] void fail(const QString &message)
{
    throw RichTextDeltaError(QStringLiteral("RichTextDelta: %1").arg(message).toStdString());
}

QJsonObject withoutNulls(const QJsonObject &attributes)
{
    QJsonObject result;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!it.value().isNull() && !it.value().isUndefined())
            result.insert(it.key(), it.value());
    }
    return result;
}

QJsonObject withoutKeys(const QJsonObject &attributes, bool (*dropKey)(const QString &))
{
    QJsonObject result = attributes;
    // The keys come from the untouched parameter, so removing from the copy cannot disturb the
    // loop.
    for (const QString &key : attributes.keys()) {
        if (dropKey(key))
            result.remove(key);
    }
    return result;
}

RichTextDelta::Op parseOp(const QJsonValue &value, qsizetype index)
{
    if (!value.isObject())
        fail(QStringLiteral("operation %1 is not an object").arg(index));
    const QJsonObject object = value.toObject();
    // A key that is absent reads as undefined, which tells an operation of another kind from an
    // insert of the wrong type; each gets its own message. An empty object is refused here, while
    // an empty string passes and is dropped later by fromOps().
    const QJsonValue insert = object.value(QLatin1StringView("insert"));
    RichTextDelta::Op op;
    if (insert.isString()) {
        op.text = insert.toString();
    } else if (insert.isObject() && !insert.toObject().isEmpty()) {
        op.embed = insert.toObject();
    } else if (insert.isUndefined()) {
        fail(QStringLiteral("operation %1 is not an insert").arg(index));
    } else {
        fail(QStringLiteral("operation %1 inserts neither a text nor an object").arg(index));
    }
    const QJsonValue attributes = object.value(QLatin1StringView("attributes"));
    if (attributes.isObject())
        op.attributes = attributes.toObject();
    else if (!attributes.isUndefined() && !attributes.isNull())
        fail(QStringLiteral("the attributes of operation %1 are not an object").arg(index));
    return op;
}

} // namespace

// Sets up by hand what fromOps() guarantees elsewhere: at least one operation, ending in a line
// break. lineAttributes() calls last() on the list without checking it.
RichTextDelta::RichTextDelta()
    : m_ops { Op { QString(kLineBreak), {}, {} } }
{ }

bool RichTextDelta::isInlineAttribute(const QString &key)
{
    static const QStringList keys { "bold", "italic", "underline", "strike", "link", "color", "background",
        "size", "font" };
    return keys.contains(key);
}

bool RichTextDelta::isLineAttribute(const QString &key)
{
    static const QStringList keys { "header", "blockquote", "code-block", "list", "align" };
    return keys.contains(key);
}

// The result can be shorter than the input, so positions must be counted in the result: "a\r\nb"
// has four units and becomes "a\nb" with three. The other replacements are one for one.
QString RichTextDelta::normalizedText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            result.append(kLineBreak);
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QChar::ParagraphSeparator) {
            result.append(kLineBreak);
        } else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1) {
            result.append(QChar::ReplacementCharacter);
        } else {
            result.append(c);
        }
    }
    return result;
}

RichTextDelta RichTextDelta::fromOps(QList<Op> ops)
{
    QList<Op> result;
    // Merges text into the operation before it when the attributes are equal. Line breaks take
    // part too, so an operation may hold several lines: two plain lines "a" and "b" end up as the
    // single insert "a\nb\n". Embedded objects stay separate even when they are equal.
    auto append = [&result](Op op) {
        if (!op.isEmbed() && !result.isEmpty() && !result.last().isEmbed()
            && result.last().attributes == op.attributes) {
            result.last().text += op.text;
        } else {
            result.append(std::move(op));
        }
    };

    for (Op &op : ops) {
        // Nulls go first, because a leftover null key would make otherwise equal attributes differ
        // and stop the merge.
        op.attributes = withoutNulls(op.attributes);
        if (op.isEmbed()) {
            // Op counts an empty text as an embed, so an empty text insert arrives here with no
            // object and is dropped.
            if (op.embed.isEmpty())
                continue;
            op.attributes = withoutKeys(op.attributes, &RichTextDelta::isLineAttribute);
            append(std::move(op));
            continue;
        }
        const QString text = normalizedText(op.text);
        // Each filter drops just the known keys of the other scope, so an unknown key stays on
        // both text and line breaks. "ab\ncd" with bold and header becomes "ab" (bold), "\n"
        // (header), "cd" (bold), and the final plain break is added below.
        const QJsonObject textAttributes = withoutKeys(op.attributes, &RichTextDelta::isLineAttribute);
        const QJsonObject breakAttributes = withoutKeys(op.attributes, &RichTextDelta::isInlineAttribute);
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype lineBreak = text.indexOf(kLineBreak, from);
            if (lineBreak < 0) {
                append(Op { text.mid(from), {}, textAttributes });
                break;
            }
            if (lineBreak > from)
                append(Op { text.mid(from, lineBreak - from), {}, textAttributes });
            append(Op { QString(kLineBreak), {}, breakAttributes });
            from = lineBreak + 1;
        }
    }

    // The added break has no attributes, so it joins a plain last text and stands alone after
    // styled text or an embed. Empty input yields just this break, the same as the default
    // constructor.
    if (result.isEmpty() || result.last().isEmbed() || !result.last().text.endsWith(kLineBreak))
        append(Op { QString(kLineBreak), {}, {} });

    RichTextDelta delta;
    delta.m_ops = std::move(result);
    return delta;
}

RichTextDelta RichTextDelta::fromPlainText(const QString &text)
{
    return fromOps({ Op { text, {}, {} } });
}

RichTextDelta RichTextDelta::fromJson(const QString &json)
{
    QJsonParseError error;
    // The parser sees UTF-8, so the offset in the error message counts bytes and not QString
    // positions.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (document.isArray())
        return fromJsonValue(document.array());
    return fromJsonValue(document.object());
}

RichTextDelta RichTextDelta::fromJsonValue(const QJsonValue &value)
{
    QJsonArray list;
    if (value.isArray())
        list = value.toArray();
    else if (value.isObject() && value.toObject().value(QLatin1StringView("ops")).isArray())
        list = value.toObject().value(QLatin1StringView("ops")).toArray();
    else
        fail(QStringLiteral("expected a list of operations or an object with \"ops\""));

    QList<Op> ops;
    ops.reserve(list.size());
    // One bad operation throws and discards the whole list; its index goes into the message.
    for (qsizetype i = 0; i < list.size(); ++i)
        ops.append(parseOp(list.at(i), i));
    return fromOps(std::move(ops));
}

QJsonArray RichTextDelta::toJsonArray() const
{
    QJsonArray list;
    for (const Op &op : m_ops) {
        QJsonObject object;
        if (op.isEmbed())
            object.insert(QLatin1StringView("insert"), op.embed);
        else
            object.insert(QLatin1StringView("insert"), op.text);
        if (!op.attributes.isEmpty())
            object.insert(QLatin1StringView("attributes"), op.attributes);
        list.append(object);
    }
    return list;
}

QString RichTextDelta::toJson() const
{
    return QString::fromUtf8(QJsonDocument(toJsonArray()).toJson(QJsonDocument::Compact));
}

QString RichTextDelta::toPlainText() const
{
    QString text;
    for (const Op &op : m_ops)
        text += op.isEmbed() ? QString(kEmbedChar) : op.text;
    return text;
}

int RichTextDelta::length() const
{
    int length = 0;
    for (const Op &op : m_ops)
        length += op.length();
    return length;
}

bool RichTextDelta::isEmpty() const
{
    return length() == 1;
}

// The index in the returned list is the document position, since text gives one entry per code
// unit and an embed gives one. A break taken out of a longer text becomes an entry of its own for
// which isLineBreak() holds.
QList<RichTextDelta::Op> RichTextDelta::units() const
{
    QList<Op> units;
    units.reserve(length());
    for (const Op &op : m_ops) {
        if (op.isEmbed()) {
            units.append(op);
            continue;
        }
        for (const QChar c : op.text)
            units.append(Op { QString(c), {}, op.attributes });
    }
    return units;
}

QJsonObject RichTextDelta::insertionAttributes(int index) const
{
    // The characters at index - 1 and index, as (is line break, attributes).
    const Op *before = nullptr;
    const Op *after = nullptr;
    bool beforeIsBreak = true;
    bool afterIsBreak = true;
    int position = 0;
    // Finds the neighbours in one pass; both may lie in the same operation. The one at index - 1
    // is met no later than the one at index, so the loop can stop there. At index 0 before stays
    // null, and at the end of the document after does.
    for (const Op &op : m_ops) {
        const int end = position + op.length();
        if (index - 1 >= position && index - 1 < end) {
            before = &op;
            beforeIsBreak = !op.isEmbed() && op.text.at(index - 1 - position) == kLineBreak;
        }
        if (index >= position && index < end) {
            after = &op;
            afterIsBreak = !op.isEmbed() && op.text.at(index - position) == kLineBreak;
            break;
        }
        position = end;
    }
    if (!before || beforeIsBreak)
        return {};

    // With "ab" linked and "c" plain, index 1 has the same link on both sides and keeps it, while
    // index 2 has it only before and loses it. Other attributes, such as bold, carry on in both
    // cases.
    QJsonObject attributes = before->attributes;
    // Typing right after a link does not lengthen it; typing inside one does.
    if (attributes.contains(kLinkKey)
        && (!after || afterIsBreak || after->attributes.value(kLinkKey) != attributes.value(kLinkKey))) {
        attributes.remove(kLinkKey);
    }
    return attributes;
}

QJsonObject RichTextDelta::lineAttributes(int index) const
{
    int position = 0;
    for (const Op &op : m_ops) {
        const int end = position + op.length();
        if (end > index && !op.isEmbed()) {
            // Operations after the one holding index are searched from their start, hence the max.
            // With bold "ab" followed by plain "cd\n", index 1 finds no break in the first; the
            // second starts at 2, so 1 - 2 is raised to 0 and its break is found.
            const qsizetype lineBreak = op.text.indexOf(kLineBreak, std::max(0, index - position));
            if (lineBreak >= 0)
                return op.attributes;
        }
        position = end;
    }
    // Reached when index lies past the end; the last operation holds the final line break.
    return m_ops.last().attributes;
}
