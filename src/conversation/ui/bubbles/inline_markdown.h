#pragma once

#include <QList>
#include <QString>

#include <optional>

// A Markdown stretch that is one plain paragraph (its line breaks show as
// spaces, as Markdown has it): text with "**strong**",
// "*emphasis*", "_underline_", "`code`" and "[label](target)" links (the
// text bubble's markup makes its mentions and bare links such links), none
// of them nested. Reading it costs a pass over the characters, where Qt's
// Markdown reader and a QTextDocument cost far more, so the bubbles of most
// messages lay out their text directly.
//
// read() declines (nullopt) whatever it cannot be sure Qt's reader would see
// the same way: blank lines, spaces at either end of a line, block syntax at
// the start of a line (headings, lists, quotes), backslash escapes, entities, angle brackets, tables,
// autolinks it does not make itself, right-to-left text, and any delimiter that does not pair up in the plain
// way. A declined stretch goes through Qt's reader, so declining too much only costs time, never a different
// look.
class InlineMarkdown
{
public:
    struct Run
    {
        enum class Kind { strong, emphasis, underline, code, link };
        Kind kind = Kind::strong;
        int start = 0; // in text()
        int length = 0;
        QString href; // of a link
    };

    static std::optional<InlineMarkdown> read(const QString &markdown);

    // The text as shown: delimiters and link targets dropped.
    const QString &text() const { return m_text; }
    // Styled runs in text order; the characters between them are plain.
    const QList<Run> &runs() const { return m_runs; }

private:
    QString m_text;
    QList<Run> m_runs;
};
