/*
 * Checks the editing rules of the rich text controller by making edits and comparing the result
 * with an expected delta. controllerWith() loads a document from JSON and then sets the selection;
 * a test formats, types or deletes and reads the document, selection, style or signal counts back.
 * Positions count UTF-16 units, a line break takes one, and a line's own attributes such as list
 * or header sit on the break that ends it. The tables of cases build a new controller for each
 * row, so no edit carries over.
 */
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A null value takes the attribute away instead of setting it.
const QJsonValue kRemove = QJsonValue(QJsonValue::Null);

// The document goes in first, since a selection is fitted to the text it lies in. The caller owns
// the result, and each test wraps it in a unique_ptr.
RichTextController *controllerWith(
    const char *json, RichTextSelection selection = RichTextSelection::collapsed(0))
{
    auto *controller = new RichTextController;
    controller->setDocument(delta(json));
    controller->setSelection(selection);
    return controller;
}

} // namespace

TEST(RichTextController, InlineAttributesChangeTextButNotLineBreaks)
{
    std::unique_ptr<RichTextController> controller(controllerWith(R"([{"insert":"ab\ncd\n"}])"));
    // Positions 1 to 3 hold "b", the break and "c". The break gets no bold, so it stays a separate
    // plain insert between two bold ones.
    controller->formatText(1, 3, QStringLiteral("bold"), true);
    EXPECT_EQ(controller->document(),
        delta(R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"},)"
              R"({"insert":"c","attributes":{"bold":true}},{"insert":"d\n"}])"));
    controller->formatText(0, 6, QStringLiteral("bold"), kRemove);
    EXPECT_EQ(controller->document(), delta(R"([{"insert":"ab\ncd\n"}])"));
}

TEST(RichTextController, LineAttributesChangeEveryLineTheRangeTouches)
{
    // "one" 0-2, break 3; "two" 4-6, break 7; "three" 8-12, break 13.
    struct Case
    {
        const char *name;
        int index;
        int length;
        const char *expected;
    };
    // The end of a range is not part of it: 0 with length 4 stops before position 4, the "t" of
    // "two", so only the first line changes. Starting at 2 with length 3 takes in position 4 and
    // so both lines. An empty range still has a line, the one the cursor is in.
    const Case cases[] = {
        { "empty range: the cursor's line", 5, 0,
            R"([{"insert":"one\ntwo"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"three\n"}])" },
        { "range over two lines", 2, 3,
            R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},)"
            R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"three\n"}])" },
        { "range ending at the start of a line", 0, 4,
            R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two\nthree\n"}])" },
        { "whole document", 0, 14,
            R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},)"
            R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"three"},{"insert":"\n","attributes":{"list":"bullet"}}])" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RichTextController> controller(controllerWith(R"([{"insert":"one\ntwo\nthree\n"}])"));
        controller->formatText(c.index, c.length, QStringLiteral("list"), QStringLiteral("bullet"));
        EXPECT_EQ(controller->document(), delta(c.expected));
    }
}

TEST(RichTextController, StyleIsWhatTheWholeSelectionShares)
{
    // "ab" bold and italic, "cd" bold, on a level-1 header line; "ef" on a bullet line.
    const char *json
        = R"([{"insert":"ab","attributes":{"bold":true,"italic":true}},{"insert":"cd","attributes":{"bold":true}},)"
          R"({"insert":"\n","attributes":{"header":1}},{"insert":"ef"},{"insert":"\n","attributes":{"list":"bullet"}}])";
    struct Case
    {
        int base;
        int extent;
        QJsonObject style;
    };
    // Base and extent may come in either order, as in 4 to 0. That range covers "abcd": bold is on
    // all of it, italic is missing on "cd" and drops out, and the line adds its header. 0 to 7
    // spans both lines, and "ef" has no bold while header and list each hold for one line only, so
    // nothing is left. -1 stands for no selection.
    const Case cases[] = {
        { 0, 2, { { "bold", true }, { "italic", true }, { "header", 1 } } },
        { 4, 0, { { "bold", true }, { "header", 1 } } },
        { 0, 7, {} },
        { 1, 1, { { "bold", true }, { "italic", true }, { "header", 1 } } },
        { 5, 5, { { "list", "bullet" } } },
        { -1, -1, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << ".." << c.extent);
        std::unique_ptr<RichTextController> controller(controllerWith(json, { c.base, c.extent }));
        EXPECT_EQ(controller->selectionStyle(), c.style);
    }
}

TEST(RichTextController, ClearingEveryKeyRemovesUnusualValuesToo)
{
    std::unique_ptr<RichTextController> controller(controllerWith(
        R"([{"insert":"Big","attributes":{"bold":true,"size":"48.0","color":"#ffffff","link":"x"}},)"
        R"({"insert":"\n","attributes":{"header":3,"align":"left"}},{"insert":"tail\n"}])",
        { 1, 2 }));
    // Inline and line attributes are mixed here, and several are not set at all; removing those
    // must change nothing.
    const char *keys[] = { "bold", "italic", "underline", "strike", "code-block", "blockquote", "list",
        "header", "link", "align", "font", "size", "color", "background" };
    // The selection is read anew for each key, which works because formatting leaves it in place.
    for (const char *key : keys)
        controller->formatText(controller->selection().start(), controller->selection().length(),
            QString::fromLatin1(key), kRemove);
    // Only the selected character loses its own attributes; the line loses its header and alignment.
    EXPECT_EQ(controller->document(),
        delta(
            R"([{"insert":"B","attributes":{"bold":true,"size":"48.0","color":"#ffffff","link":"x"}},)"
            R"({"insert":"i"},{"insert":"g","attributes":{"bold":true,"size":"48.0","color":"#ffffff","link":"x"}},)"
            R"({"insert":"\ntail\n"}])"));
}

TEST(RichTextController, StyleSetOnACollapsedSelectionWaitsForTyping)
{
    std::unique_ptr<RichTextController> controller(
        controllerWith(R"([{"insert":"ab","attributes":{"italic":true}},{"insert":"\n"}])",
            RichTextSelection::collapsed(2)));
    QSignalSpy documentChanged(controller.get(), &RichTextController::documentChanged);
    QSignalSpy pendingChanged(controller.get(), &RichTextController::pendingStyleChanged);

    // Bold is added to the waiting style, and the null value there cancels the italic that the
    // cursor would take from "ab". The shown style is the surrounding one with these two changes
    // applied, so only bold remains.
    controller->formatSelection(QStringLiteral("bold"), true);
    controller->formatSelection(QStringLiteral("italic"), kRemove);
    EXPECT_EQ(documentChanged.count(), 0);
    EXPECT_EQ(pendingChanged.count(), 2);
    EXPECT_EQ(controller->selectionStyle(), (QJsonObject { { "bold", true } }));

    // The two letters come in separate calls but end up in one insert: the typing goes on in the
    // chosen style, and nothing is left waiting afterwards.
    controller->typeText(QStringLiteral("c"));
    controller->typeText(QStringLiteral("d"));
    EXPECT_EQ(controller->document(),
        delta(
            R"([{"insert":"ab","attributes":{"italic":true}},{"insert":"cd","attributes":{"bold":true}},{"insert":"\n"}])"));
    EXPECT_TRUE(controller->pendingStyle().isEmpty());
    EXPECT_EQ(controller->selection(), RichTextSelection::collapsed(4));

    // Moving away drops a style that was never used.
    controller->formatSelection(QStringLiteral("underline"), true);
    // At position 0 there is no character before the cursor, so the style is empty although "ab"
    // after it is italic.
    controller->moveCursor(0);
    EXPECT_TRUE(controller->pendingStyle().isEmpty());
    EXPECT_TRUE(controller->selectionStyle().isEmpty());
}

TEST(RichTextController, ReplacedTextTakesTheAttributesAroundIt)
{
    const char *json
        = R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cd","attributes":{"link":"https://a.example"}},)"
          R"({"insert":"\n","attributes":{"list":"ordered"}}])";
    struct Case
    {
        const char *name;
        int index;
        int length;
        const char *text;
        const char *expected;
    };
    // The line is "abcd": bold at 0-1, the link at 2-3, the list on the break at 4. New text takes
    // the style of the character before it on the line, and none at the line's start. A link goes
    // on only inside itself, so "x" at 3 joins it and "x" at 4 does not. For "Ж" over 1 and 2 the
    // "a" before it decides, giving bold. The last case asks for 100 characters, but the range is
    // cut and the final break keeps its list.
    const Case cases[] = {
        { "inside bold text", 1, 0, "x",
            R"([{"insert":"axb","attributes":{"bold":true}},{"insert":"cd","attributes":{"link":"https://a.example"}},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "at the start of a line", 0, 0, "x",
            R"([{"insert":"x"},{"insert":"ab","attributes":{"bold":true}},{"insert":"cd","attributes":{"link":"https://a.example"}},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "inside a link", 3, 0, "x",
            R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cxd","attributes":{"link":"https://a.example"}},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "right after a link", 4, 0, "x",
            R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cd","attributes":{"link":"https://a.example"}},{"insert":"x"},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "a line break splits the list line", 2, 0, "\n",
            R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"cd","attributes":{"link":"https://a.example"}},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "replacing across the formats", 1, 2, "Ж",
            R"([{"insert":"aЖ","attributes":{"bold":true}},{"insert":"d","attributes":{"link":"https://a.example"}},{"insert":"\n","attributes":{"list":"ordered"}}])" },
        { "the final line break stays", 0, 100, "", R"([{"insert":"\n","attributes":{"list":"ordered"}}])" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RichTextController> controller(controllerWith(json, RichTextSelection::collapsed(4)));
        controller->replaceText(c.index, c.length, QString::fromUtf8(c.text));
        EXPECT_EQ(controller->document(), delta(c.expected));
    }
}

TEST(RichTextController, SelectionMovesWithReplacedText)
{
    // The link dialog: the selected word becomes the link text, then the link is applied to it.
    std::unique_ptr<RichTextController> controller(
        controllerWith(R"([{"insert":"see word here\n"}])", { 4, 8 }));
    // Replacing the selected text leaves a collapsed cursor at its end, 4 + 4 = 8. The word's
    // place is still known to the caller, so the link is applied by position and not through the
    // selection.
    controller->replaceText(4, 4, QStringLiteral("site"));
    controller->formatText(4, 4, QStringLiteral("link"), QStringLiteral("https://a.example"));
    EXPECT_EQ(controller->document(),
        delta(
            R"([{"insert":"see "},{"insert":"site","attributes":{"link":"https://a.example"}},{"insert":" here\n"}])"));
    EXPECT_EQ(controller->selection(), RichTextSelection::collapsed(8));

    // A mention completed before the cursor; a selection after the change shifts with it.
    std::unique_ptr<RichTextController> mention(controllerWith(R"([{"insert":"hi @an and\n"}])", { 7, 10 }));
    // Three characters give way to six, so the selection behind them moves by 3, from 7-10 to
    // 10-13. The completed name brings its own space, which leaves two before "and".
    mention->replaceText(3, 3, QStringLiteral("@Anna "));
    EXPECT_EQ(mention->plainText(), QStringLiteral("hi @Anna  and\n"));
    EXPECT_EQ(mention->selection(), (RichTextSelection { 10, 13 }));
    mention->moveCursor(3);
    mention->replaceText(0, 2, QStringLiteral("hello"));
    EXPECT_EQ(mention->selection(), RichTextSelection::collapsed(6));
}

TEST(RichTextController, SurrogatePairsStayWhole)
{
    std::unique_ptr<RichTextController> controller(controllerWith("[{\"insert\":\"a\xF0\x9F\x98\x80"
                                                                  "b\\n\"}]"));
    // The emoji fills positions 1 and 2, so both calls aim at its second half. Formatting widens
    // to the whole pair, and the inserted "x" goes in front of it, taking the plain style of "a".
    controller->formatText(2, 1, QStringLiteral("bold"), true);
    controller->replaceText(2, 0, QStringLiteral("x"));
    EXPECT_EQ(controller->document(),
        delta("[{\"insert\":\"ax\"},{\"insert\":\"\xF0\x9F\x98\x80\",\"attributes\":{\"bold\":true}},{"
              "\"insert\":\"b\\n\"}]"));
    EXPECT_EQ(RichTextDelta::fromJson(controller->toJson()), controller->document());
}

TEST(RichTextController, EnterSplitsLinesAsQuillDoes)
{
    struct Case
    {
        const char *name;
        const char *json;
        RichTextSelection selection;
        const char *expected;
        int cursor;
    };
    // A break normally copies the line's attributes to both halves. At the end of a header the new
    // line loses the header but keeps the alignment. On an empty list or quote line no break is
    // added: the list or quote goes and the cursor stays, as in the fourth case at 2. The last
    // case runs backwards from 4 to 1, so "b", the break and "c" are removed before the new break
    // goes in.
    const Case cases[] = {
        { "a list goes on", R"([{"insert":"ab"},{"insert":"\n","attributes":{"list":"ordered"}}])", { 1, 1 },
            R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}}])",
            2 },
        { "after a header comes a plain line",
            R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1,"align":"center"}}])", { 5, 5 },
            R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1,"align":"center"}},{"insert":"\n","attributes":{"align":"center"}}])",
            6 },
        { "a header split in the middle", R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}}])",
            { 2, 2 },
            R"([{"insert":"Ti"},{"insert":"\n","attributes":{"header":1}},{"insert":"tle"},{"insert":"\n","attributes":{"header":1}}])",
            3 },
        { "an empty list line ends the list",
            R"([{"insert":"a"},{"insert":"\n\n","attributes":{"list":"bullet"}}])", { 2, 2 },
            R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"\n"}])", 2 },
        { "an empty quote line ends the quote",
            R"([{"insert":"\n","attributes":{"blockquote":true,"align":"right"}}])", { 0, 0 },
            R"([{"insert":"\n","attributes":{"align":"right"}}])", 0 },
        { "a selection is replaced", R"([{"insert":"ab\ncd\n"}])", { 4, 1 }, R"([{"insert":"a\nd\n"}])", 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RichTextController> controller(controllerWith(c.json, c.selection));
        controller->insertLineBreak();
        EXPECT_EQ(controller->document(), delta(c.expected));
        EXPECT_EQ(controller->selection(), RichTextSelection::collapsed(c.cursor));
    }
}

TEST(RichTextController, BackspaceAndDeleteWorkOnGraphemesAndLines)
{
    enum Key { Backspace, Delete };
    struct Case
    {
        const char *name;
        const char *json;
        int cursor;
        Key key;
        const char *expected;
        int cursorAfter;
    };
    // The thumb and its skin tone are two surrogate pairs, four units, and go in one step: from 5
    // to 1. At the start of a list line Backspace only removes the list; on the quote line it
    // joins at once. Joined lines take the upper line's attributes, the level-1 header here,
    // unless the upper line is empty, when the lower one's remain. At either end of the document
    // nothing changes.
    const Case cases[] = {
        { "an emoji with a skin tone", "[{\"insert\":\"a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\\n\"}]", 5,
            Backspace, R"([{"insert":"a\n"}])", 1 },
        { "forwards over an emoji",
            "[{\"insert\":\"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
            "a\\n\"}]",
            0, Delete, R"([{"insert":"a\n"}])", 0 },
        { "a Cyrillic letter", R"([{"insert":"жы\n"}])", 2, Backspace, R"([{"insert":"ж\n"}])", 1 },
        { "the start of a list line ends the list",
            R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}}])",
            2, Backspace,
            R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b\n"}])", 2 },
        { "joined lines keep the upper line",
            R"([{"insert":"a"},{"insert":"\n","attributes":{"header":1}},{"insert":"b"},{"insert":"\n","attributes":{"blockquote":true}}])",
            2, Backspace, R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}}])", 1 },
        { "an empty upper line gives way", R"([{"insert":"\nb"},{"insert":"\n","attributes":{"header":2}}])",
            1, Backspace, R"([{"insert":"b"},{"insert":"\n","attributes":{"header":2}}])", 0 },
        { "nothing before the start", R"([{"insert":"a"},{"insert":"\n","attributes":{"header":1}}])", 0,
            Backspace, R"([{"insert":"a"},{"insert":"\n","attributes":{"header":1}}])", 0 },
        { "delete at the end of a line joins the next",
            R"([{"insert":"a"},{"insert":"\n","attributes":{"header":1}},{"insert":"b\n"}])", 1, Delete,
            R"([{"insert":"ab"},{"insert":"\n","attributes":{"header":1}}])", 1 },
        { "nothing after the end", R"([{"insert":"a\n"}])", 1, Delete, R"([{"insert":"a\n"}])", 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RichTextController> controller(
            controllerWith(c.json, RichTextSelection::collapsed(c.cursor)));
        if (c.key == Backspace)
            controller->deleteBackward();
        else
            controller->deleteForward();
        EXPECT_EQ(controller->document(), delta(c.expected));
        EXPECT_EQ(controller->selection(), RichTextSelection::collapsed(c.cursorAfter));
    }
}

TEST(RichTextController, NotifiesOnlyRealChanges)
{
    std::unique_ptr<RichTextController> controller(
        controllerWith(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"\n"}])"));
    QSignalSpy documentChanged(controller.get(), &RichTextController::documentChanged);
    QSignalSpy selectionChanged(controller.get(), &RichTextController::selectionChanged);

    // The text is bold already and the cursor is at 0 already, so neither call changes a thing and
    // neither may send a signal.
    controller->formatText(0, 2, QStringLiteral("bold"), true);
    controller->moveCursor(0);
    EXPECT_EQ(documentChanged.count(), 0);
    EXPECT_EQ(selectionChanged.count(), 0);

    controller->typeText(QStringLiteral("x"));
    EXPECT_EQ(documentChanged.count(), 1);
    EXPECT_EQ(selectionChanged.count(), 1);

    controller->clear();
    EXPECT_EQ(documentChanged.count(), 2);
    EXPECT_EQ(controller->selection(), RichTextSelection::collapsed(0));
    EXPECT_TRUE(controller->document().isEmpty());
}

TEST(RichTextController, WithoutASelectionNothingIsEdited)
{
    std::unique_ptr<RichTextController> controller(
        controllerWith(R"([{"insert":"ab\n"}])", RichTextSelection::none()));
    EXPECT_FALSE(controller->selection().isValid());
    // Typing, the line break, Backspace and formatting all work at the selection, so with none
    // they leave the text alone, and formatting may not leave a waiting style behind either.
    controller->typeText(QStringLiteral("x"));
    controller->insertLineBreak();
    controller->deleteBackward();
    controller->formatSelection(QStringLiteral("bold"), true);
    EXPECT_EQ(controller->document(), delta(R"([{"insert":"ab\n"}])"));
    EXPECT_TRUE(controller->selectionStyle().isEmpty());

    // The text is "ab" with its break, and a selection cannot pass the final break: the end 50 is
    // brought back to 2.
    controller->setSelection(1, 50);
    EXPECT_EQ(controller->selection(), (RichTextSelection { 1, 2 }));
}
