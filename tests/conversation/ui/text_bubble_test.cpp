// The text bubble: markup, JSON blocks, rich text, links, chips and quotes,
// hosted offscreen and clicked for real.
#include "conversation/ui/bubble_fixture.h"
#include "conversation/ui/bubbles/bot_ui_card.h"
#include "conversation/ui/bubbles/link_preview_card.h"
#include "conversation/ui/bubbles/reply_quote.h"
#include "conversation/ui/bubbles/rich_text_view.h"
#include "conversation/ui/bubbles/text_bubble.h"
#include "core/cache/link_preview_service.h"
#include "core/cache/network_image_cache.h"
#include "platform/url_launcher.h"
#include "support/server_round_trip.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextDocument>

namespace {

TEST(TextBubbleMarkupTest, MentionsAndBareLinksBecomeMarkdownLinksAndWrittenLinksStay)
{
    struct Case
    {
        QString text, markdown;
    };
    const Case cases[] = {
        { "Hi @bob", "Hi [@bob](user:bob)" },
        { "[@bob](user:bob)", "[@bob](user:bob)" },
        { "mail a@b_c", "mail a@b_c" },
        { "see www.example.com now", "see [www.example.com](https://www.example.com) now" },
        { "WWW.Example.com", "[WWW.Example.com](https://WWW.Example.com)" },
        { "go to https://a.ru/x.", "go to [https://a.ru/x.](https://a.ru/x.)" },
        { "[site](https://a.ru/x)", "[site](https://a.ru/x)" },
        { "[https://a.ru](https://a.ru)", "[https://a.ru](https://a.ru)" },
        { "no links: ftp://a.ru", "no links: ftp://a.ru" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextBubble::markup(c.text), c.markdown) << c.text.toStdString();
}

TEST(TextBubbleMarkupTest, AMentionStartsAfterNoWordCharacterAndNeverInsideALinksAddress)
{
    struct Case
    {
        QString text, markdown;
    };
    // The character before the @ decides: a bracket, comma or line start allows a mention, while a
    // letter, digit, underscore or combining mark does not. Letters outside Latin count too.
    // Labels and addresses of written links are left untouched.
    const Case cases[] = {
        { "@bob hi", "[@bob](user:bob) hi" },
        { "(@bob)", "([@bob](user:bob))" },
        { "hi,@bob and\n@ann", "hi,[@bob](user:bob) and\n[@ann](user:ann)" },
        { "a@b.example", "a@b.example" },
        { "x_@bob", "x_@bob" },
        { "7@bob", "7@bob" },
        { "анна@bob", "анна@bob" },
        { "\u0438\u0306@bob", "\u0438\u0306@bob" }, // a letter and its combining breve
        { "mailto:a@b.example", "mailto:a@b.example" },
        { "[site](mailto:a@b.example)", "[site](mailto:a@b.example)" },
        { "[site](mailto:@bob)", "[site](mailto:@bob)" },
        { "[profile](https://x.example/@bob) of @bob",
            "[profile](https://x.example/@bob) of [@bob](user:bob)" },
        { "see https://x.example/@bob", "see [https://x.example/@bob](https://x.example/@bob)" },
        { "[hi @bob](https://x.example)", "[hi @bob](https://x.example)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextBubble::markup(c.text), c.markdown) << c.text.toStdString();
}

// Splitting takes out each fenced json block and trims what lies around it. A block is a card when
// it parses to an object with a type, and otherwise a code box.
TEST(TextBubbleMarkupTest, JsonBlocksSplitTheTextIntoCardsCodeBoxesAndTrimmedStretches)
{
    using Kind = TextBubble::BodyPart::Kind;
    // The kinds and texts are parallel lists: entry n of each describes part n of the split body.
    struct Case
    {
        const char *name;
        QString text;
        QList<Kind> kinds;
        QStringList texts;
    };
    // Blocks lose their fences and outer spaces, so the broken one ends as {"type": without its
    // trailing space. A body of spaces gives no part at all, not an empty one.
    const Case cases[] = {
        { "a card alone", "```json\n{\"type\": \"menu\"}\n```", { Kind::botCard },
            { "{\"type\": \"menu\"}" } },
        { "no type: a code box", "```json {\"a\": 1} ```", { Kind::jsonBlock }, { "{\"a\": 1}" } },
        { "broken JSON: a code box", "```json\n{\"type\": \n```", { Kind::jsonBlock }, { "{\"type\":" } },
        { "a list with type inside is no card", "```json [{\"type\": 1}] ```", { Kind::jsonBlock },
            { "[{\"type\": 1}]" } },
        { "text around a block", "  before \n```json\n{}\n```\n after ",
            { Kind::markdown, Kind::jsonBlock, Kind::markdown }, { "before", "{}", "after" } },
        { "upper-case fence is plain text", "```JSON {} ```", { Kind::markdown }, { "```JSON {} ```" } },
        { "only spaces", "   ", {}, {} },
    };
    // The parts are taken apart into two lists, so that a wrong count shows up as a plain list
    // difference.
    for (const Case &c : cases) {
        const QList<TextBubble::BodyPart> parts = TextBubble::splitBody(c.text);
        QList<Kind> kinds;
        QStringList texts;
        for (const TextBubble::BodyPart &part : parts) {
            kinds.append(part.kind);
            texts.append(part.text);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(texts, c.texts) << c.name;
    }
    // The reverse step: it puts the fence back around a block's text, each fence on a line of its
    // own.
    EXPECT_EQ(TextBubble::jsonBlockText("{\"a\": 1}"), QStringLiteral("```json\n{\"a\": 1}\n```"));
}

TEST(TextBubbleMarkupTest, RawHtmlShowsAsTextAndPicturesAreNeverLoaded)
{
    const ColorScheme scheme = ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), Brightness::light);
    // Covers an HTML picture, a Markdown picture with a label and a local address, and one with no
    // label.
    const auto document = TextBubble::buildMarkup(
        "<b>bold?</b> <img src=\"http://x/y.png\"> ![cat](file:///etc/hostname) ![](http://x/z.png)", false,
        14, scheme);
    const QString plain = document->toPlainText();
    // The tags must come out letter for letter, which shows that they were escaped and not read as
    // HTML.
    EXPECT_TRUE(plain.contains("<b>bold?</b>")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("<img src=\"http://x/y.png\">")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("cat"));
    // Walks every fragment of every block, since an image format anywhere in the document could
    // make it ask for the picture.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().isImageFormat()) << "no picture is left to load";
    }
}

// Colours depend on who wrote the message and, for messages from others, on the brightness of the
// scheme.
TEST(TextBubbleMarkupTest, LinksAreBoldUnderlinedAndTintedInTheLinkColours)
{
    struct Case
    {
        bool isMe;
        Brightness brightness;
        QColor text, tint;
    };
    // Two tints are translucent: alpha 51 of 255 is 20% black, and 20 of 255 is about 8% white.
    // The light scheme's tint for others is opaque.
    const Case cases[] = {
        { true, Brightness::light, QColor(0x00E5FF), QColor(0, 0, 0, 51) },
        { false, Brightness::dark, QColor(0x18FFFF), QColor(255, 255, 255, 20) },
        { false, Brightness::light, QColor(0x0D47A1), QColor(0xE3F2FD) },
    };
    for (const Case &c : cases) {
        const ColorScheme scheme = ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), c.brightness);
        const auto document = TextBubble::buildMarkup("hi @bob", c.isMe, 14, scheme);
        bool found = false;
        // The text is a single line, so walking the first block reaches all its fragments.
        for (auto it = document->begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // The plain "hi " before the mention is a fragment too and has none of the link's
            // looks.
            if (!format.isAnchor())
                continue;
            found = true;
            EXPECT_EQ(format.anchorHref(), QStringLiteral("user:bob"));
            EXPECT_EQ(format.foreground().color(), c.text);
            // Compared through rgba(), so the transparency of the tint counts as well as its
            // colour.
            EXPECT_EQ(format.background().color().rgba(), c.tint.rgba());
            EXPECT_TRUE(format.fontUnderline());
            EXPECT_EQ(format.fontWeight(), QFont::Bold);
        }
        // Without this the test would pass when no link was made, as the checks in the loop would
        // never run.
        EXPECT_TRUE(found);
    }
}

// A Delta is read from a bare list or from a map with "ops". When no text can be read from it, one
// span with the plain text stands in.
TEST(RichTextViewTest, BuildSpansHonoursFiveAttributesAndFallsBackToThePlainText)
{
    const ColorScheme scheme = ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), Brightness::light);
    using D = RichTextView::Span::Decoration;
    // The defaults describe an undecorated run, so a case names just what differs from it.
    struct Expected
    {
        QString text;
        bool bold = false, italic = false;
        D decoration = D::none;
        bool isLink = false;
        QString link;
    };
    struct Case
    {
        const char *name;
        QString rich;
        QList<Expected> spans;
    };
    // A link forces the underline, even over a strike, and an empty link is still styled as one.
    // Attributes that are no map stop the reading: "kept" stays, the plain text follows, and
    // "never" is not reached.
    const Case cases[] = {
        { "not JSON (an unopened envelope)", "E2E:v1:abc", { { "plain" } } },
        { "only a picture", R"([{"insert": {"image": "http://x/a.png"}}])", { { "plain" } } },
        { "neither list nor ops", R"({"insert": "x"})", { { "plain" } } },
        { "an empty list", "[]", { { "plain" } } },
        { "bold and italic need true",
            R"({"ops": [{"insert": "a", "attributes": {"bold": true, "italic": "yes"}}]})",
            { { "a", true } } },
        { "underline wins over strike",
            R"([{"insert": "u", "attributes": {"underline": true, "strike": true}}])",
            { { "u", false, false, D::underline } } },
        { "strike alone", R"([{"insert": "s", "attributes": {"strike": true}}])",
            { { "s", false, false, D::lineThrough } } },
        { "a link is underlined and tappable",
            R"([{"insert": "l", "attributes": {"link": "https://a.ru", "strike": true}}])",
            { { "l", false, false, D::underline, true, "https://a.ru" } } },
        { "an empty link looks like one but is no target", R"([{"insert": "e", "attributes": {"link": ""}}])",
            { { "e", false, false, D::underline, true, "" } } },
        { "colour, size and header change nothing",
            R"([{"insert": "c", "attributes": {"color": "#ff0000", "size": "huge", "header": 1, "background": "#000"}}])",
            { { "c" } } },
        { "attributes that are no map end reading with the plain text",
            R"([{"insert": "kept"}, {"insert": "bad", "attributes": "bold"}, {"insert": "never"}])",
            { { "kept" }, { "plain" } } },
    };
    for (const Case &c : cases) {
        const QList<RichTextView::Span> spans = RichTextView(c.rich, "plain", false, 15, scheme).buildSpans();
        // Stops the test on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(spans.size(), c.spans.size()) << c.name;
        for (int i = 0; i < spans.size(); ++i) {
            const RichTextView::Span &got = spans.at(i);
            const Expected &want = c.spans.at(i);
            EXPECT_EQ(got.text, want.text) << c.name;
            EXPECT_EQ(got.bold, want.bold) << c.name;
            EXPECT_EQ(got.decoration, want.decoration) << c.name;
            EXPECT_EQ(got.isLink, want.isLink) << c.name;
            EXPECT_EQ(got.link, want.link) << c.name;
            // Each span has the size given to the view, so "huge" in the attributes leaves it at
            // 15.
            EXPECT_EQ(got.size, 15) << c.name;
            // Link runs take the link colour and the others the scheme's text colour, so "#ff0000"
            // in the attributes has no effect.
            EXPECT_EQ(got.colour, got.isLink ? QColor(0x0D47A1) : scheme.onSurface) << c.name;
        }
    }
    // Own messages: white text, cyan links.
    const QList<RichTextView::Span> own = RichTextView(
        R"([{"insert": "a"}, {"insert": "b", "attributes": {"link": "x"}}])", "", true, 14, scheme)
                                              .buildSpans();
    EXPECT_EQ(own.at(0).colour, QColor(Qt::white));
    EXPECT_EQ(own.at(1).colour, QColor(0x00E5FF));
}

// Follows the spans into a document: which of them become anchors, and how line breaks inside and
// at the end of the text are handled.
TEST(RichTextViewTest, OnlyLinkRunsWithALinkAreAnchorsAndLineBreaksBreakLines)
{
    const ColorScheme scheme = ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), Brightness::light);
    // Filled by the view's tap callback, to show which taps get through.
    QStringList tapped;
    const RichTextView view(
        R"([{"insert": "one\ntwo "}, {"insert": "go", "attributes": {"link": "https://a.ru"}},
        {"insert": " none", "attributes": {"link": ""}}, {"insert": "\n"}])",
        "", false, 14, scheme, [&](const QString &link) { tapped.append(link); });
    const auto document = view.buildDocument();
    // "one" and "two go none" are the two blocks. The break inside the first insert starts the
    // second one, and the closing "\n" adds nothing.
    EXPECT_EQ(document->blockCount(), 2) << "the Delta's last line break adds no empty line";
    EXPECT_EQ(document->toPlainText(), QStringLiteral("one\ntwo go none"));
    QStringList anchors;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                anchors.append(it.fragment().charFormat().anchorHref());
        }
    }
    // " none" has an empty link, so it is styled like a link but gives no anchor to tap.
    EXPECT_EQ(anchors, QStringList { "https://a.ru" });
    view.onSpanLinkTap("https://a.ru");
    // An empty target is dropped before the callback, so the list of taps stays at one entry.
    view.onSpanLinkTap("");
    EXPECT_EQ(tapped, QStringList { "https://a.ru" });
}

// Opens alice's chat with bob for bubbles built from hand-written records. Most tests host a
// bubble in a window, click its controls, and read the opened screens, the launched links or the
// snack bar.
class TextBubbleTest : public BubbleTest
{
protected:
    void SetUp() override
    {
        BubbleTest::SetUp();
        chat = openChat(*alice, bob->id());
    }
    void TearDown() override
    {
        // Released before the base fixture, which owns the account the chat was opened on.
        chat.reset();
        BubbleTest::TearDown();
    }

    // The cast is unchecked, so it relies on alice's context having been set up with a recording
    // launcher.
    RecordingUrlLauncher &launcher() const
    {
        return static_cast<RecordingUrlLauncher &>(alice->context->urlLauncher());
    }

    std::unique_ptr<ChatProvider> chat;
};

// One text holds a bare link, a written link to the same address and an uploaded file. The first
// two must share one chip and the third must have none.
TEST_F(TextBubbleTest, ChipsOfferEachLinkOnceWithoutTheServersFilesAndOpenIt)
{
    // An address on the test server itself, as a message with an uploaded file would carry.
    const QString uploads = server.origin().toString() + "/uploads/a.png";
    auto &bubble = make<TextBubble>(inputsFor(
        { { "id", 1 }, { "sender_id", bob->id() },
            { "text", "see www.example.com/a/b. and [again](https://www.example.com/a/b) " + uploads } },
        chat.get()));
    EXPECT_EQ(bubble.links(), QStringList { "https://www.example.com/a/b" });
    BubbleHostWidget *widget = host(bubble);
    // The bubble's controls also include text links and others, so the chips are picked out by
    // kind.
    QList<BubbleControl> chips;
    for (const BubbleControl &control : widget->controls()) {
        if (control.kind == BubbleControl::Kind::chip)
            chips.append(control);
    }
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips.first().target, QStringLiteral("https://www.example.com/a/b"));

    click(widget, widget->centreOf(BubbleControl::Kind::chip));
    // Opening is asynchronous, so the launch is waited for before its address is read.
    ASSERT_TRUE(waitFor([&] { return launcher().opened().size() == 1; }));
    EXPECT_EQ(launcher().opened().first(), QUrl("https://www.example.com/a/b"));

    // The bare link in the text keeps its full stop as a link target.
    click(widget, widget->centreOf(BubbleControl::Kind::link));
    ASSERT_TRUE(waitFor([&] { return launcher().opened().size() == 2; }));
    EXPECT_EQ(launcher().opened().last(), QUrl("https://www.example.com/a/b."));

    // Instant view opens a screen inside the app, so it is looked for among the opened screens and
    // not at the launcher.
    click(widget, widget->centreOf(BubbleControl::Kind::instantView));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first().screen, QStringLiteral("InstantViewScreen"));
    EXPECT_EQ(
        opened.first().as<InstantViewScreenArguments>().url, QStringLiteral("https://www.example.com/a/b"));
}

// Each page is requested from the test server, and its result decides whether the preview changes.
// A page with no meta tags, too slow or too large must leave the bubble just as it was first laid
// out.
TEST_F(TextBubbleTest, TheFirstLinksPageFillsThePreviewCardOrLeavesTheFallbackCard)
{
    LinkPreviewService &previews = alice->context->linkPreviews();
    // A short limit lets the stalled page fail well within the 5000 ms the test waits for a
    // result.
    previews.setTimeLimitMs(300);
    const struct
    {
        const char *path;
        bool card; // the page's own card, else the fallback card stays
    } cases[] = {
        { "/pages/article", true }, { "/pages/plain", false }, // no meta tags
        { "/pages/stall", false }, // past the time limit
        { "/pages/huge", false }, // past the size limit
    };
    // Set by the article case, which has a card of its own, and compared at the end with a second
    // bubble for the same link.
    int cardHeight = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString link = server.origin().toString() + QString::fromLatin1(c.path);
        auto &bubble = make<TextBubble>(inputsFor(
            { { "id", 1 }, { "sender_id", bob->id() }, { "text", "read " + link + " today" } }, chat.get()));
        BubbleHostWidget *widget = host(bubble);
        int changes = 0;
        // Does what the owner of a bubble has to do when its content changes: give the widget the
        // new height for its width and repaint. It also counts the calls.
        bubble.setOnChanged([&changes, widget] {
            ++changes;
            widget->resize(widget->width(), widget->heightForWidth(widget->width()));
            widget->update();
        });
        // Measured before any result is waited for, so this is the height with the fallback card.
        const int fallbackHeight = widget->height();
        // Remembers where the fallback card lies, so that the failing cases can show that it has
        // not moved.
        const QRect fallback = bubble.controlAt(widget->centreOf(BubbleControl::Kind::preview), 600).rect;

        // Asked for once shown, not before.
        ASSERT_TRUE(waitFor([&] {
            return previews.state(link, TextBubble::kPreviewMaxAge) != LinkPreviewService::State::Unknown;
        }));
        // Two waits are needed. Unknown also differs from Loading, so this one alone would pass
        // before the fetch had begun.
        ASSERT_TRUE(waitFor(
            [&] {
                return previews.state(link, TextBubble::kPreviewMaxAge) != LinkPreviewService::State::Loading;
            },
            5000));
        if (c.card) {
            // The service can have its result before the bubble has reacted, so the change is
            // waited for separately.
            ASSERT_TRUE(waitFor([&] { return changes > 0; }));
            EXPECT_GT(widget->height(), fallbackHeight) << "the page's card holds its picture and texts";
            cardHeight = widget->height();
            // Its picture comes through the image cache, at the card's size.
            ASSERT_TRUE(waitFor([&] {
                // Asks the cache for the picture under its address and display size together, so a
                // picture kept at another size would not satisfy this.
                return !alice->context->imageCache()
                            .peek(server.origin().toString() + "/media/picture.png",
                                LinkPreviewCard::pictureDisplaySize(widget->devicePixelRatioF()))
                            .isNull();
            }));
        } else {
            // Lets posted events run first, so that a change notice still in the queue would be
            // counted.
            ASSERT_TRUE(waitForPosted());
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(widget->height(), fallbackHeight);
            // The same point still hits a control with the same rectangle, so the fallback card is
            // in place.
            EXPECT_EQ(bubble.controlAt(fallback.center(), 600).rect, fallback);
        }
        widget->grab();

        // Either card opens the link with a real click.
        const qsizetype launched = launcher().opened().size();
        // The launcher's list grows through all the cases, so the click is measured against the
        // count taken just before it.
        click(widget, widget->centreOf(BubbleControl::Kind::preview));
        ASSERT_TRUE(waitFor([&] { return launcher().opened().size() == launched + 1; }));
        EXPECT_EQ(launcher().opened().last(), QUrl(link));
        // Takes the hosted bubble's page away, so that the next case starts without it.
        window->navigator()->pop();
    }

    // Kept for a day: another bubble of the same link shows the card at once.
    auto &again = make<TextBubble>(
        inputsFor({ { "id", 2 }, { "sender_id", bob->id() },
                      { "text", "read " + server.origin().toString() + "/pages/article today" } },
            chat.get()));
    // Measured straight after hosting, with no wait, so the card must have come from the kept
    // result.
    EXPECT_EQ(host(again)->height(), cardHeight);
    // The count covers both bubbles: the first asked for the page and the second did not.
    EXPECT_EQ(server.requestCount("/pages/article"), 1);
}

TEST_F(TextBubbleTest, ABubbleNeverShownFetchesNoPreview)
{
    const QString link = server.origin().toString() + "/pages/article";
    // Lives on the stack and is never given to a widget, so it can be measured but is not shown.
    TextBubble bubble(inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", link } }, chat.get()));
    // Measuring is the one thing done with the bubble, as a list might do for rows out of view,
    // and it must not start the fetch.
    EXPECT_GT(bubble.heightForWidth(600), 0);
    // Gives a request started by mistake time to reach the server before its absence is checked.
    ASSERT_TRUE(waitForPosted() && serverRoundTrip(server.origin()));
    EXPECT_EQ(alice->context->linkPreviews().state(link, TextBubble::kPreviewMaxAge),
        LinkPreviewService::State::Unknown);
    EXPECT_EQ(server.requestCount("/pages/article"), 0);
}

TEST_F(TextBubbleTest, AnUploadedFileGetsNoChipAndNoPreview)
{
    // The host is not the test server's, so here the /uploads/ path alone marks the link as an
    // uploaded file.
    auto &bubble = make<TextBubble>(inputsFor(
        { { "id", 1 }, { "sender_id", bob->id() }, { "text", "http://h.ru/uploads/x.pdf" } }, chat.get()));
    BubbleHostWidget *widget = host(bubble);
    for (const BubbleControl &control : widget->controls()) {
        EXPECT_NE(control.kind, BubbleControl::Kind::chip);
        EXPECT_NE(control.kind, BubbleControl::Kind::preview);
        EXPECT_NE(control.kind, BubbleControl::Kind::instantView);
    }
    // centreOf() gives a negative x when there is no such control, so this shows that a link is
    // present.
    EXPECT_EQ(widget->centreOf(BubbleControl::Kind::link).x() >= 0, true) << "the text still links it";
}

// Calls openLink() directly, so that addresses can be tried which the text markup might never turn
// into links.
TEST_F(TextBubbleTest, OpenLinkLeadsEachKindOfLinkWhereItBelongs)
{
    const QString web = server.origin().toString();
    // Fields left out stay empty and mean "nothing of this kind happens". The unknown handle has
    // none, so it must open no screen, launch nothing and show no message.
    struct Case
    {
        const char *name;
        QString link;
        QString screen; // pushed, with its argument
        QString argument;
        QString launched; // handed to the platform
        bool refused = false;
    };
    // The same /stickerpack/ path leads to two places: on the server's own address it opens the
    // pack inside the app, while on another host it is handed over as a web page.
    const Case cases[] = {
        { "a known handle opens the profile", "user:bob", "UserProfileScreen", QString::number(bob->id()) },
        { "an unknown handle does nothing", "user:nobody_here" },
        { "a client pack link", "velmora://stickerpack/cats", "StickerPackScreen", "cats" },
        { "the server's pack page", web + "/stickerpack/dogs", "StickerPackScreen", "dogs" },
        { "a blog post about sticker packs is a web page", "https://blog.example/stickerpack/howto", {}, {},
            "https://blog.example/stickerpack/howto" },
        { "www gets https", "www.example.org", {}, {}, "https://www.example.org" },
        { "mail goes to the platform", "mailto:anna@example.org", {}, {}, "mailto:anna@example.org" },
        { "local files are refused", "file:///etc/passwd", {}, {}, {}, true },
        { "scripts are refused", "javascript:alert(1)", {}, {}, {}, true },
        { "custom schemes are refused", "tg://resolve?domain=x", {}, {}, {}, true },
    };
    auto &bubble = make<TextBubble>(
        inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", "x" } }, chat.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window each time: its snack queue is empty.
        openWindow();
        BubbleHostWidget *widget = host(bubble);
        // The list of opened screens is cleared for each case, while launches are compared with a
        // count, since they add up over the cases.
        opened.clear();
        const qsizetype launchedBefore = launcher().opened().size();
        // Runs the whole task to its end, so the checks below need no waiting.
        runTask(bubble.openLink(c.link, widget));
        if (!c.screen.isEmpty()) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.first().screen, c.screen);
            // The two screens have arguments of different types, so the screen's name decides how
            // they are read. The numeric user id is compared as text.
            if (c.screen == UserProfileRoute::name)
                EXPECT_EQ(
                    QString::number(opened.first().as<UserProfileScreenArguments>().userId), c.argument);
            else
                EXPECT_EQ(opened.first().as<StickerPackScreenArguments>().shortName, c.argument);
            // Closes the screen the link has opened before the next case begins.
            window->navigator()->pop();
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
        if (!c.launched.isEmpty()) {
            ASSERT_EQ(launcher().opened().size(), launchedBefore + 1);
            EXPECT_EQ(launcher().opened().last(), QUrl(c.launched));
        } else {
            EXPECT_EQ(launcher().opened().size(), launchedBefore);
        }
        // Checked for every case, so a link that opens or is quietly ignored must leave the snack
        // bar empty.
        EXPECT_EQ(snackText(), c.refused ? "Не удалось открыть ссылку: " + c.link : QString());
    }
}

TEST_F(TextBubbleTest, APlatformThatCannotOpenALinkShowsTheFailure)
{
    // Set before the link is opened: the address is an ordinary one, so the failure comes from the
    // platform and not from a refusal.
    launcher().setFailing(true);
    auto &bubble = make<TextBubble>(
        inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", "https://a.ru" } }, chat.get()));
    BubbleHostWidget *widget = host(bubble);
    runTask(bubble.openLink("https://a.ru", widget));
    // The wording is the same as for a refused scheme, followed by the link as it was given.
    EXPECT_EQ(snackText(), QStringLiteral("Не удалось открыть ссылку: https://a.ru"));
}

TEST_F(TextBubbleTest, AQuoteTapsWithTheQuotedIdAndAOneTimeTargetShowsOnlyItsTeaser)
{
    const QJsonObject secret
        = putMessage(bob->id(), alice->id(), "the secret words", { { "is_one_time", 1 } });
    const QJsonObject plain = putMessage(bob->id(), alice->id(), "hello there");
    // Both messages were put on the server after the chat was opened, so it must load them before
    // a reply can find its target.
    runTask(chat->refreshMessages());
    ASSERT_EQ(chat->messageList().size(), 2);

    // Collected over both rounds, so last() is the tap of the round in progress.
    QList<qint64> taps;
    int bubbleTaps = 0;
    // A one-time target must be tappable like an ordinary one: it hides its words, not its id.
    for (const QJsonObject &target : { secret, plain }) {
        BubbleInputs inputs = inputsFor({ { "id", 99 }, { "sender_id", bob->id() }, { "text", "a reply" },
                                            { "reply_to_id", target.value("id") } },
            chat.get());
        inputs.onReplyTap = [&](qint64 id) { taps.append(id); };
        // A second handler on the bubble shows whether the quote's tap is also passed on to it.
        inputs.onTap = [&] { ++bubbleTaps; };
        auto &bubble = make<TextBubble>(inputs);
        BubbleHostWidget *widget = host(bubble);
        click(widget, widget->centreOf(BubbleControl::Kind::quote));
        EXPECT_EQ(taps.last(), target.value("id").toInteger());
        EXPECT_EQ(bubbleTaps, 0) << "the quote takes the tap";
        window->navigator()->pop();
    }

    // What the quote draws: the teaser for the one-time target.
    const ReplyQuote quote(ChatMessage(chat->messageList().first().json()), false, alice->id(), "", {});
    EXPECT_EQ(quote.text(), QStringLiteral("Нажмите, чтобы прочитать"));

    // A reply to a message not listed shows no quote and is otherwise the same.
    auto &orphan = make<TextBubble>(inputsFor(
        { { "id", 98 }, { "sender_id", bob->id() }, { "text", "a reply" }, { "reply_to_id", 123456 } },
        chat.get()));
    auto &unreplied = make<TextBubble>(
        inputsFor({ { "id", 98 }, { "sender_id", bob->id() }, { "text", "a reply" } }, chat.get()));
    // The two records differ in reply_to_id alone, so any space kept for a missing quote would
    // show as a difference in height.
    EXPECT_EQ(orphan.heightForWidth(600), unreplied.heightForWidth(600));
    BubbleHostWidget *widget = host(orphan);
    // A negative x is how centreOf() reports that the bubble has no quote control.
    EXPECT_LT(widget->centreOf(BubbleControl::Kind::quote).x(), 0);
}

// One mouse button serves three purposes here: a drag selects, a click on plain words taps the
// bubble, and a click on a link opens it.
TEST_F(TextBubbleTest, RichTextIsSelectableAndCopyableAndItsLinksOpen)
{
    BubbleInputs inputs = inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", "plain words" },
                                        { "rich_text", R"([{"insert": "Hello wide world "},
                                            {"insert": "site", "attributes": {"link": "https://r.ru"}}])" } },
        chat.get());
    int taps = 0;
    inputs.onTap = [&] { ++taps; };
    auto &bubble = make<TextBubble>(inputs);
    BubbleHostWidget *widget = host(bubble);
    // The links come from the rich text, as the plain text has none.
    EXPECT_EQ(bubble.links(), QStringList { "https://r.ru" });

    const QRect area = bubble.bubbleRect(widget->width());
    // A point just inside the first word, 21 to the right of and 18 below the bubble's corner. It
    // depends on the bubble's paddings and moves with them.
    const QPoint start(area.left() + 14 + 6 + 1, area.top() + 10 + 8);
    // 60 further along the same line, so the selection starts in the first word and runs to the
    // right.
    const QPoint end(start.x() + 60, start.y());
    // Press, move and release are sent one by one, because a plain click would have no movement
    // and would count as a tap.
    QTest::mousePress(widget, Qt::LeftButton, {}, start);
    QTest::mouseMove(widget, end);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, end);
    EXPECT_TRUE(bubble.selectedText().startsWith("Hello")) << bubble.selectedText().toStdString();
    EXPECT_EQ(taps, 0) << "a drag selects; it is no tap";

    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    // Compared with the selection itself and not with fixed words, since how far 60 reaches
    // depends on the font.
    EXPECT_EQ(QApplication::clipboard()->text(), bubble.selectedText());

    // Clicks where the drag began: the tap is counted and the old selection is dropped at the same
    // time.
    click(widget, start);
    EXPECT_EQ(taps, 1) << "a click without a drag taps the bubble";
    EXPECT_TRUE(bubble.selectedText().isEmpty());

    click(widget, widget->centreOf(BubbleControl::Kind::link));
    ASSERT_TRUE(waitFor([&] { return !launcher().opened().isEmpty(); }));
    EXPECT_EQ(launcher().opened().last(), QUrl("https://r.ru"));
}

TEST_F(TextBubbleTest, RichTextNullOrEmptyIsIgnoredForThePlainMarkup)
{
    // The first value is the word "null" as text, not a JSON null. Both must act as if there were
    // no rich text.
    for (const char *rich : { "null", "" }) {
        auto &bubble = make<TextBubble>(inputsFor(
            { { "id", 1 }, { "sender_id", bob->id() }, { "text", "hi @bob" }, { "rich_text", rich } },
            chat.get()));
        BubbleHostWidget *widget = host(bubble);
        // Stays empty when no link is found, so the comparison below also fails if the mention was
        // not marked up.
        QString target;
        for (const BubbleControl &control : widget->controls()) {
            if (control.kind == BubbleControl::Kind::link)
                target = control.target;
        }
        EXPECT_EQ(target, QStringLiteral("user:bob")) << rich;
        window->navigator()->pop();
    }
}

// The whole way of a mention: the name in the text becomes a link, the click finds it, and the
// handle is resolved to bob's id for the profile screen.
TEST_F(TextBubbleTest, AMentionTappedInTheTextOpensTheProfile)
{
    auto &bubble = make<TextBubble>(
        inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", "ask @bob" } }, chat.get()));
    BubbleHostWidget *widget = host(bubble);
    click(widget, widget->centreOf(BubbleControl::Kind::link));
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first().screen, QStringLiteral("UserProfileScreen"));
    EXPECT_EQ(opened.first().as<UserProfileScreenArguments>().userId, bob->id());
}

// Nothing is asserted about how junk looks. It must be laid out with some height, at a normal and
// at a very small width, and be painted without a crash.
TEST_F(TextBubbleTest, JunkNeverBreaksTheBubble)
{
    // Unclosed fences and brackets, long runs of markup signs, an endless name, raw HTML, and
    // half-written tables and lists.
    const QString junk[] = {
        "```json\n{\"type\": [1, {\"x\": ```",
        "```json``````json```",
        "[[[[[[[[[[[[[[[[[[[[](((((((((((((",
        "*_~`#>|" + QString(2000, '*'),
        "@" + QString(3000, 'a') + " www." + QString(500, '/'),
        "<script>alert(1)</script><style>*{}</style><!--",
        QString::fromUtf8("\xF0\x9F\x98\x80\xCC\x81\xE2\x80\x8F\xEF\xBB\xBF") + QString(QChar(0xD800)),
        "| a | b |\n|---|---|\n| 1 |",
        "- [ ] x\n  - [x] y\n    1. z\n> > > q",
    };
    // Starts with text that is no JSON, then goes on to valid JSON of the wrong shape: items that
    // are no maps, "ops" that is no list, and values of the wrong type.
    const QString richJunk[] = { "{", "[1, 2, \"x\"]", R"({"ops": {"insert": "x"}})",
        R"([{"insert": 5}, {"insert": "a", "attributes": null}, {"insert": "b", "attributes": []}])",
        R"({"ops": [{"insert": "x", "attributes": {"link": {"a": 1}}}]})" };
    // The reactions and the reply id are junk as well, so each round also tries the parts around
    // the text.
    for (const QString &text : junk) {
        auto &bubble = make<TextBubble>(inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", text },
                                                      { "reactions", "{not json" }, { "reply_to_id", "x" } },
            chat.get()));
        BubbleHostWidget *widget = host(bubble);
        EXPECT_GT(bubble.heightForWidth(600), 0);
        // Painting follows the first layout, as some faults would show only when the text is
        // drawn.
        widget->grab();
        EXPECT_GT(bubble.heightForWidth(40), 0) << "a very narrow row still lays out";
        window->navigator()->pop();
    }
    for (const QString &rich : richJunk) {
        auto &bubble = make<TextBubble>(inputsFor(
            { { "id", 1 }, { "sender_id", bob->id() }, { "text", "fallback" }, { "rich_text", rich } },
            chat.get()));
        // A widget of its own without a window is enough here, as nothing is clicked.
        BubbleHostWidget widget(&bubble);
        widget.grab();
        EXPECT_GT(bubble.heightForWidth(600), 0);
    }
}

TEST_F(TextBubbleTest, ABotCardShowsItsTextInItsOwnBubble)
{
    // It has a type, which is what makes a JSON block a card. The code box below uses the same
    // title without one.
    const QString card = "{\"type\": \"menu\", \"title\": \"Меню\"}";
    // Here the JSON is the whole message and comes without a fence, marked by its message type.
    BotUiCard bot(
        inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "text", card }, { "message_type", "bot_ui" } },
            chat.get()));
    EXPECT_EQ(bot.bubbleRect(600).width(), 540) << "a card fills the width it is given";
    // The same JSON inside a fence takes the other way in: the text bubble splits its body and
    // finds the card.
    TextBubble embedded(inputsFor(
        { { "id", 2 }, { "sender_id", bob->id() }, { "text", "```json\n" + card + "\n```" } }, chat.get()));
    // Without a type the block is shown as code, so both outcomes of the split are laid out.
    TextBubble codeBox(inputsFor(
        { { "id", 3 }, { "sender_id", bob->id() }, { "text", "```json\n{\"title\": \"Меню\"}\n```" } },
        chat.get()));
    EXPECT_GT(embedded.heightForWidth(600), 0);
    EXPECT_GT(codeBox.heightForWidth(600), 0);
}

} // namespace
