/*
 * Turns a Delta document, a JSON list of insert operations, into a QTextDocument ready to lay out.
 * buildDocument() asks buildSpans() for the styled runs and writes them one after another through
 * a single cursor, opening a new block at each line break. plainSpan() supplies the plain text
 * when the JSON does not parse or yields no run. The object keeps only its constructor's values,
 * so each call parses and builds afresh.
 */
#include "conversation/ui/bubbles/rich_text_view.h"

#include "conversation/ui/bubbles/bubble_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr double kLineHeightPercent = 138;

// Reading stops at the first operation it cannot take.
struct Unreadable
{
};

} // namespace

RichTextView::RichTextView(QString richText, QString plainText, bool isMe, double fontSize,
    ColorScheme scheme, std::function<void(const QString &)> onLink)
    : m_richText(std::move(richText))
    , m_plainText(std::move(plainText))
    , m_isMe(isMe)
    , m_fontSize(fontSize)
    , m_scheme(std::move(scheme))
    , m_onLink(std::move(onLink))
{ }

RichTextView::Span RichTextView::plainSpan() const
{
    // The other fields keep their defaults: no link, no decoration, not bold and not italic.
    Span span;
    span.text = m_plainText;
    span.colour = BubbleText::mainColour(m_isMe, m_scheme);
    span.size = m_fontSize;
    return span;
}

QList<RichTextView::Span> RichTextView::buildSpans() const
{
    QList<Span> spans;
    const QColor normal = BubbleText::mainColour(m_isMe, m_scheme);
    const QColor linkColour = BubbleText::linkColour(m_isMe, m_scheme);
    try {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(m_richText.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw Unreadable {};
        // The operations may be the whole document or sit under "ops" in an object. Any other
        // shape leaves this list empty, and the check at the end then gives the plain text.
        QJsonArray ops;
        if (document.isArray())
            ops = document.array();
        else if (document.isObject() && document.object().contains(QLatin1String("ops")))
            ops = document.object().value(QLatin1String("ops")).toArray();

        for (const QJsonValue &value : std::as_const(ops)) {
            if (!value.isObject())
                continue;
            const QJsonObject op = value.toObject();
            const QJsonValue insert = op.value(QLatin1String("insert"));
            if (!insert.isString())
                continue; // pictures and other embeds
            const QJsonValue rawAttributes = op.value(QLatin1String("attributes"));
            // Absent and null attributes both mean an unstyled run, since toObject() makes an
            // empty object of either. Another type, such as a string, ends the reading.
            if (!rawAttributes.isUndefined() && !rawAttributes.isNull() && !rawAttributes.isObject())
                throw Unreadable {};
            const QJsonObject attributes = rawAttributes.toObject();
            // Only the JSON literal true switches a style on: a missing key, 1 or "true" compares
            // unequal.
            const auto isTrue
                = [&](const char *key) { return attributes.value(QLatin1String(key)) == QJsonValue(true); };

            Span span;
            span.text = insert.toString();
            span.size = m_fontSize;
            span.bold = isTrue("bold");
            span.italic = isTrue("italic");
            // The key alone makes a run look like a link. With "link": "" it is coloured and
            // underlined, but buildDocument() gives it no anchor.
            span.isLink = attributes.contains(QLatin1String("link"));
            if (span.isLink) {
                const QJsonValue link = attributes.value(QLatin1String("link"));
                span.link = link.isString() ? link.toString() : link.toVariant().toString();
            }
            span.colour = span.isLink ? linkColour : normal;
            // A run has one decoration and underline is tested first, so a struck link, or a run
            // both underlined and struck, shows just the underline.
            if (isTrue("underline") || span.isLink)
                span.decoration = Span::Decoration::underline;
            else if (isTrue("strike"))
                span.decoration = Span::Decoration::lineThrough;
            spans.append(span);
        }
    } catch (const Unreadable &) {
        spans.append(plainSpan());
        return spans;
    }
    // Reached with nothing when the list is empty or holds embeds alone.
    if (spans.isEmpty())
        spans.append(plainSpan());
    return spans;
}

std::unique_ptr<QTextDocument> RichTextView::buildDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(BubbleText::font(m_fontSize));
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    // A new document already has one empty block. insertBlock() below formats the later ones, so
    // this first one must get its line height here.
    cursor.setBlockFormat(block);
    for (const Span &span : buildSpans()) {
        QTextCharFormat format;
        format.setFont(BubbleText::font(span.size, span.bold, span.italic));
        format.setForeground(span.colour);
        format.setFontUnderline(span.decoration == Span::Decoration::underline);
        format.setFontStrikeOut(span.decoration == Span::Decoration::lineThrough);
        if (span.decoration == Span::Decoration::underline)
            format.setUnderlineColor(span.colour);
        if (span.isLink && !span.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(span.link);
        }
        // Line breaks inside inserts break lines; each new block keeps the
        // line height.
        const QStringList lines = span.text.split(QLatin1Char('\n'));
        // The first piece continues the current line and each further one opens a block: "a\nb"
        // inserts "a", a block, then "b".
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(block, format);
            cursor.insertText(lines.at(i), format);
        }
    }
    // A Delta ends with "\n": no empty last line under the text.
    cursor.movePosition(QTextCursor::End);
    // Removes one trailing empty block, so text ending in two line breaks keeps one empty line.
    // The block number test spares a document whose only block is empty.
    if (cursor.block().text().isEmpty() && cursor.blockNumber() > 0)
        cursor.deletePreviousChar();
    return document;
}

void RichTextView::onSpanLinkTap(const QString &link) const
{
    // Calling an empty std::function would throw, and the callback is optional.
    if (m_onLink && !link.isEmpty())
        m_onLink(link);
}
