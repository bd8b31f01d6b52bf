#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QJsonArray;
class QJsonValue;

// A rich-text document in the Quill Delta form: a list of insert operations,
// each a text (or an embedded object) with a map of attributes. The document
// always ends with one line break.
//
// Positions and lengths count UTF-16 code units, exactly as QString and
// QTextDocument do: an emoji outside the BMP is two positions. An embedded
// object is one position and reads as U+FFFC in the plain text.
//
// Attributes come in two scopes. Inline attributes ("bold", "italic",
// "underline", "strike", "link", "color", "background", "size", "font") sit on
// text; line attributes ("header", "blockquote", "code-block", "list",
// "align") sit on the line break that ends their line. Any other key is kept
// where it comes and is never produced here.
//
// A document is always in normal form:
// - no empty inserts, no attributes whose value is null;
// - the line breaks "\r\n", "\r" and U+2029 are "\n"; U+FDD0 and U+FDD1, which
//   text editors take for frame boundaries, are U+FFFD;
// - known inline attributes never sit on a line break and known line
//   attributes never on text (misplaced ones are dropped);
// - adjacent text inserts with equal attributes are one insert.
class RichTextDelta
{
public:
    struct Op
    {
        QString text; // empty for an embedded object
        QJsonObject embed; // the inserted object, e.g. {"image": "…"}; empty for text
        QJsonObject attributes;

        bool isEmbed() const { return text.isEmpty(); }
        bool isLineBreak() const { return text.size() == 1 && text.at(0) == QLatin1Char('\n'); }
        int length() const { return isEmbed() ? 1 : int(text.size()); }
        bool operator==(const Op &) const = default;
    };

    // The empty document: one line break.
    RichTextDelta();

    static RichTextDelta fromOps(QList<Op> ops);
    static RichTextDelta fromPlainText(const QString &text);

    // Accepts the bare list of operations and the object {"ops": [...]}.
    // Anything else, and operations that are not inserts, throw RichTextDeltaError.
    static RichTextDelta fromJson(const QString &json);
    static RichTextDelta fromJsonValue(const QJsonValue &value);

    // The bare list of operations, compact.
    QString toJson() const;
    QJsonArray toJsonArray() const;

    QString toPlainText() const;
    int length() const;
    // Only the final line break.
    bool isEmpty() const;

    const QList<Op> &ops() const { return m_ops; }
    // One operation per position (surrogate halves apart); fromOps() joins them again.
    QList<Op> units() const;

    // The attributes that text inserted at index takes: those of the character
    // before it on the same line, except a link that does not go on after
    // index. Nothing at the start of a line.
    QJsonObject insertionAttributes(int index) const;
    // The attributes of the line break that ends the line holding index.
    QJsonObject lineAttributes(int index) const;

    static bool isInlineAttribute(const QString &key);
    static bool isLineAttribute(const QString &key);
    // Line breaks and frame-boundary characters as the document keeps them.
    static QString normalizedText(const QString &text);

    bool operator==(const RichTextDelta &) const = default;

private:
    QList<Op> m_ops;
};
