// The plain-paragraph body of a text bubble against the Markdown document it
// stands in for: whatever InlineMarkdown accepts must look and act exactly
// as Qt's Markdown reader and QTextDocument would show it.
#include "conversation/ui/bubbles/bubble_document.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/inline_markdown.h"
#include "conversation/ui/bubbles/inline_text_body.h"
#include "conversation/ui/bubbles/text_bubble.h"
#include "core/ui/theme/color_scheme.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

ColorScheme scheme(Brightness brightness)
{
    return ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), brightness);
}

// Texts a chat is full of, each one paragraph with inline markup at most.
const QStringList kPlainTexts {
    QStringLiteral("hi"),
    QStringLiteral("Сообщение 42: **жирный** текст, _курсив_, `код` и ссылка https://example.com/p/42 — "
                   "достаточно слов, чтобы занять строку-другую."),
    QStringLiteral("Hi @bob, ask @alice_smith about www.example.com/a_b?x=1&y=2 please"),
    QStringLiteral("*emphasis*, **strong**: and `code *not* emphasis` end"),
    QStringLiteral("snake_case_name stays plain, and so does a_b_c"),
    QStringLiteral("[a written link](https://a.ru/x) and [@bob](user:bob)"),
    QStringLiteral("Emoji 👍🔥 and 漢字 mixed with Latin text that goes on and on to wrap over several lines "
                   "in a narrow bubble"),
    QStringLiteral("Averyveryverylongwordwithoutanyspacesthatmustbreakanywherebecauseitcannotfitthewidth"),
    QStringLiteral("see https://example.com/path/to/a/page/that/is/long/enough/to/wrap?query=value and more"),
    QStringLiteral("**Важно**: встреча в 10:00, _не опаздывайте_!"),
    QStringLiteral("double  spaces   stay"),
    QStringLiteral(
        "see https://a.ru/x. and https://a.ru/y, or https://a.ru/z? https://a.ru/w: https://a.ru/u..."),
    QStringLiteral("https://a.ru/p%20 and https://a.ru/a-b.c/d?e=f&g=h#i, then https://a.ru/end/."),
    QStringLiteral("line one\nline **two** with @bob\n`three` https://a.ru/x\n*four*"),
    QStringLiteral("**strong over\ntwo lines** and `code over\ntwo` [a label\nbroken](https://a.ru)"),
    QStringLiteral(
        "https://a.ru:8080/a-b_c/d%20e?x=1&y=2#frag then http://localhost/x and https://a.ru/dir/"),
};

struct Painted
{
    QImage image;
    QSizeF size;
    QList<BubbleDocument::Anchor> anchors;
};

constexpr int kMargin = 3;

QImage canvas(QSizeF size, const ColorScheme &colours)
{
    QImage image(size.toSize() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
    image.fill(colours.surfaceContainerHigh);
    return image;
}

Painted throughDocument(const QString &text, bool isMe, double width, const ColorScheme &colours)
{
    BubbleDocument document(TextBubble::buildMarkup(text, isMe, 15, colours));
    document.setColours(BubbleText::mainColour(isMe, colours), QColor());
    Painted out;
    out.size = document.layout(width);
    out.anchors = document.anchors();
    out.image = canvas(out.size, colours);
    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);
    document.paint(painter, QPointF(kMargin, kMargin));
    return out;
}

Painted throughParagraph(const InlineMarkdown &paragraph, bool isMe, double width, const ColorScheme &colours)
{
    InlineTextBody body(paragraph, isMe, 15, colours);
    body.setTextColour(BubbleText::mainColour(isMe, colours));
    Painted out;
    out.size = body.layout(width);
    out.anchors = body.anchors();
    out.image = canvas(out.size, colours);
    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);
    body.paint(painter, QPointF(kMargin, kMargin));
    return out;
}

// Compares the paragraph with the document for one text in both themes, own
// and other bubbles, at widths that wrap it differently.
void expectSameAsDocument(const QString &text)
{
    const std::optional<InlineMarkdown> paragraph = InlineMarkdown::read(TextBubble::markup(text));
    ASSERT_TRUE(paragraph) << "not read as a plain paragraph: " << text.toStdString();
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const ColorScheme colours = scheme(brightness);
        for (const bool isMe : { false, true }) {
            for (const double width : { 90.0, 217.0, 508.0 }) {
                const Painted document = throughDocument(text, isMe, width, colours);
                const Painted fast = throughParagraph(*paragraph, isMe, width, colours);
                const std::string where = text.toStdString() + " at " + std::to_string(int(width))
                    + (isMe ? " (own)" : "") + (brightness == Brightness::dark ? " (dark)" : "");
                EXPECT_EQ(fast.size, document.size) << where;
                ASSERT_EQ(fast.anchors.size(), document.anchors.size()) << where;
                for (qsizetype i = 0; i < fast.anchors.size(); ++i) {
                    EXPECT_EQ(fast.anchors.at(i).href, document.anchors.at(i).href) << where;
                    EXPECT_EQ(fast.anchors.at(i).rect, document.anchors.at(i).rect) << where;
                }
                EXPECT_TRUE(fast.image == document.image) << "pixels differ: " << where;
            }
        }
    }
}

} // namespace

TEST(InlineTextBodyTest, APlainParagraphLooksExactlyAsTheMarkdownDocumentDoes)
{
    for (const QString &text : kPlainTexts)
        expectSameAsDocument(text);
}

TEST(InlineTextBodyTest, TheParagraphKeepsTheShownTextAndItsRuns)
{
    using Kind = InlineMarkdown::Run::Kind;
    const std::optional<InlineMarkdown> paragraph
        = InlineMarkdown::read(TextBubble::markup("a **b** *c* _d_ `e*f` @bob"));
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->text(), QStringLiteral("a b c d e*f @bob"));
    const QList<Kind> kinds { Kind::strong, Kind::emphasis, Kind::underline, Kind::code, Kind::link };
    ASSERT_EQ(paragraph->runs().size(), kinds.size());
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(paragraph->runs().at(i).kind, kinds.at(i)) << i;
    EXPECT_EQ(paragraph->runs().last().href, QStringLiteral("user:bob"));
    EXPECT_EQ(paragraph->text().mid(paragraph->runs().at(3).start, paragraph->runs().at(3).length),
        QStringLiteral("e*f"));
}

// Whatever the paragraph cannot be sure of goes to Qt's reader: block
// syntax, line breaks, unpaired or nested delimiters, the reader's own
// autolinks, escapes, entities and right-to-left text.
TEST(InlineTextBodyTest, AnythingBeyondAPlainParagraphIsLeftToTheMarkdownReader)
{
    const QStringList declined {
        "# Heading",
        "- item",
        "+ item",
        "* item",
        "1. first",
        "12) twelfth",
        "> quoted",
        "blank\n\nline",
        "two spaces  \nbreak",
        "one space \nat the end",
        "text\n    indented code",
        "text\n- item",
        "text\n2. item",
        "text\n# heading",
        "setext\n===",
        "setext\n---",
        "ends with a break\n",
        "carriage\r\nreturn",
        "tab\there",
        "```\ncode\n```",
        "``double ticks``",
        "***",
        "a **b *c* d** e",
        "**unclosed",
        "a*b*c",
        "__strong__",
        "_x_y",
        "**x**y",
        "** x**",
        "ftp://a.ru/file",
        "[https://a.ru](https://b.ru)",
        "https://a.ru/v; the reader keeps the semicolon",
        "[a@b.com](https://a.ru)",
        // an e-mail address is no mention: the reader links it by itself
        "mail to a@b.com",
        "write to first.last@mail.example.com or a@b",
        "<https://a.ru>",
        "a \\*b\\*",
        "&amp; and &#42;",
        "| a | b |",
        "~~gone~~",
        "![picture](p.png)",
        "[label] alone",
        "[ref][1]",
        "(aside)",
        "[x](a b)",
        "שלום עולם",
        "mixed مرحبا text",
        "no\u00A0break",
        "",
    };
    for (const QString &text : declined)
        EXPECT_FALSE(InlineMarkdown::read(TextBubble::markup(text))) << text.toStdString();
}
