/*
 * Checks that a RichTextDelta written into a QTextDocument looks right, reads back unchanged and
 * can be turned into another delta by editing in place. A shared table pairs JSON texts with
 * functions that inspect the document filled from them. One test runs fill, toDelta and those
 * inspections; another updates from entry to entry and compares the result with a fresh fill,
 * through a text dump of formats and lists. The last two walk one document through small edits and
 * back by undo, and ask the layout for the link under a point.
 */
#include "richtext/rich_text_document_converter.h"
#include "richtext/rich_text_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

// The format of the character at position.
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    // A fragment is a run of characters with one format, so the fragment that contains the
    // position has the answer. The separator that ends a block lies in no fragment; asking for its
    // position fails the test and returns a default format.
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    }
    ADD_FAILURE() << "no character at " << position;
    return {};
}

QTextBlock blockAt(const QTextDocument &document, int number)
{
    return document.findBlockByNumber(number);
}

// Every character's format and every block's format, list membership written
// as the number of the list in document order, so that two documents compare.
std::string describe(const QTextDocument &document)
{
    auto props = [](const QTextFormat &format) {
        std::string text;
        const auto properties = format.properties();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            // ObjectIndex identifies the list object within its own document and depends on which
            // objects were created there. An updated and a freshly filled document may differ in
            // it while looking the same, so it is left out.
            if (it.key() == QTextFormat::ObjectIndex)
                continue;
            text += std::to_string(it.key()) + "=" + it.value().toString().toStdString() + ";";
        }
        return text;
    };
    std::string text;
    std::map<const QTextList *, int> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        text += "[block " + props(block.blockFormat());
        if (const QTextList *list = block.textList()) {
            // The size is read before the insertion, and emplace leaves a known list alone: blocks
            // in lists A, A and B get 0, 0 and 1. Pointers differ between two documents, while
            // these numbers can be compared.
            lists.emplace(list, int(lists.size()));
            text += " list " + std::to_string(lists[list]) + " " + props(list->format());
        }
        text += "]\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Formats are written per character and not per fragment, so the dump does not depend
            // on where a run of equal format is split.
            const QTextFragment fragment = it.fragment();
            for (const QChar c : fragment.text())
                text += QString(c).toStdString() + " " + props(fragment.charFormat()) + "\n";
        }
    }
    return text;
}

struct Case
{
    const char *name;
    const char *json;
    // Runs on a document filled from json. Positions given to formatAt count UTF-16 units from 0,
    // with one for each break, so changing the text of an entry shifts them.
    std::function<void(const QTextDocument &)> looks;
};

// The 12 entries give the update test 144 pairs. A new entry is paired with all the others in both
// directions and with itself.
const Case kDocuments[] = {
    { "empty", R"([{"insert":"\n"}])",
        [](const QTextDocument &document) {
            // A QTextDocument has one block even without text, so the single break of the empty
            // delta must not add another.
            EXPECT_TRUE(document.isEmpty());
            EXPECT_EQ(document.blockCount(), 1);
        } },
    { "bold, italic, underline, strike and all four",
        R"([{"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},)"
        R"({"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},)"
        R"({"insert":"all","attributes":{"bold":true,"italic":true,"underline":true,"strike":true}},{"insert":" plain\n"}])",
        [](const QTextDocument &document) {
            EXPECT_EQ(formatAt(document, 0).fontWeight(), QFont::Bold);
            EXPECT_TRUE(formatAt(document, 1).fontItalic());
            EXPECT_TRUE(formatAt(document, 2).fontUnderline());
            EXPECT_TRUE(formatAt(document, 3).fontStrikeOut());
            // The single letters take positions 0 to 3 and "all" takes 4 to 6, so 5 is its middle;
            // 8 is the p of "plain".
            const QTextCharFormat all = formatAt(document, 5);
            EXPECT_TRUE(all.fontWeight() == QFont::Bold && all.fontItalic() && all.fontUnderline()
                && all.fontStrikeOut());
            const QTextCharFormat plain = formatAt(document, 8);
            EXPECT_FALSE(plain.fontWeight() == QFont::Bold || plain.fontItalic() || plain.fontUnderline()
                || plain.fontStrikeOut());
        } },
    { "colours, size and font",
        R"([{"insert":"red","attributes":{"color":"#f44336"}},{"insert":"mark","attributes":{"background":"#ffeb3b"}},)"
        R"({"insert":"big","attributes":{"size":"48.0","font":"Times New Roman"}},{"insert":"white","attributes":{"color":"#ffffff","size":"10.0"}},{"insert":"\n"}])",
        [](const QTextDocument &document) {
            EXPECT_EQ(formatAt(document, 0).foreground().color(), QColor(0xf4, 0x43, 0x36));
            EXPECT_EQ(formatAt(document, 3).background().color(), QColor(0xff, 0xeb, 0x3b));
            EXPECT_EQ(formatAt(document, 7).fontPointSize(), 48.0);
            EXPECT_EQ(formatAt(document, 7).fontFamilies().toStringList(), QStringList { "Times New Roman" });
            EXPECT_EQ(formatAt(document, 10).foreground().color(), QColor(Qt::white));
            EXPECT_EQ(formatAt(document, 10).fontPointSize(), 10.0);
        } },
    { "links, one with a colour of its own",
        R"([{"insert":"go "},{"insert":"here","attributes":{"link":"https://a.example/x?y=1"}},{"insert":" or "},)"
        R"({"insert":"there","attributes":{"link":"www.b.example","color":"#4caf50","bold":true}},{"insert":"\n"}])",
        [](const QTextDocument &document) {
            const QTextCharFormat here = formatAt(document, 3);
            EXPECT_TRUE(here.isAnchor());
            EXPECT_EQ(here.anchorHref(), QStringLiteral("https://a.example/x?y=1"));
            EXPECT_TRUE(here.fontUnderline());
            // The link brings its own colour and underline, though the delta has neither key.
            // toDelta must not report them as attributes, or the round trip would differ. The
            // second link shows that a colour in the delta wins.
            EXPECT_EQ(here.foreground().color(), RichTextDocumentConverter().linkColor());
            const QTextCharFormat there = formatAt(document, 11);
            EXPECT_EQ(there.anchorHref(), QStringLiteral("www.b.example"));
            EXPECT_EQ(there.foreground().color(), QColor(0x4c, 0xaf, 0x50));
            EXPECT_FALSE(formatAt(document, 0).isAnchor());
        } },
    { "header levels",
        R"([{"insert":"Big"},{"insert":"\n","attributes":{"header":1}},{"insert":"Less"},)"
        R"({"insert":"\n","attributes":{"header":2}},{"insert":"body\n"}])",
        [](const QTextDocument &document) {
            EXPECT_EQ(blockAt(document, 0).blockFormat().headingLevel(), 1);
            EXPECT_EQ(blockAt(document, 1).blockFormat().headingLevel(), 2);
            EXPECT_EQ(blockAt(document, 2).blockFormat().headingLevel(), 0);
            // font() falls back on a default font where the format sets no size, whereas
            // fontPointSize() would give 0 for such text and make the comparison with body
            // meaningless. Big starts at 0, Less at 4 and body at 9.
            const qreal h1 = formatAt(document, 0).font().pointSizeF();
            const qreal h2 = formatAt(document, 4).font().pointSizeF();
            const qreal body = formatAt(document, 9).font().pointSizeF();
            EXPECT_GT(h1, h2);
            EXPECT_GT(h2, body);
            // Bold comes from the header here, as the text has no bold attribute, so toDelta must
            // not report it either.
            EXPECT_EQ(formatAt(document, 4).fontWeight(), QFont::Bold);
        } },
    { "alignments",
        R"([{"insert":"l"},{"insert":"\n","attributes":{"align":"left"}},{"insert":"c"},)"
        R"({"insert":"\n","attributes":{"align":"center"}},{"insert":"r"},{"insert":"\n","attributes":{"align":"right"}},)"
        R"({"insert":"j"},{"insert":"\n","attributes":{"align":"justify"}}])",
        [](const QTextDocument &document) {
            // alignment() also gives left where no alignment is set, so this line alone does not
            // show that the explicit left was stored. The round trip does, since it expects the
            // align key back.
            EXPECT_EQ(blockAt(document, 0).blockFormat().alignment(), Qt::AlignLeft);
            EXPECT_EQ(blockAt(document, 1).blockFormat().alignment(), Qt::AlignHCenter);
            EXPECT_EQ(blockAt(document, 2).blockFormat().alignment(), Qt::AlignRight);
            EXPECT_EQ(blockAt(document, 3).blockFormat().alignment(), Qt::AlignJustify);
        } },
    { "lists: runs of one kind are one list",
        R"([{"insert":"b1"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"b2"},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"o1"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"o2"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"o3"},{"insert":"\n","attributes":{"list":"ordered","align":"center"}},{"insert":"b3"},{"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"plain\nagain"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        [](const QTextDocument &document) {
            QTextList *bullets = blockAt(document, 0).textList();
            QTextList *ordered = blockAt(document, 2).textList();
            // A failed ASSERT returns from this lambda alone, before the pointers are used; the
            // calling loop goes on with the next entry.
            ASSERT_TRUE(bullets && ordered);
            EXPECT_EQ(blockAt(document, 1).textList(), bullets);
            EXPECT_EQ(bullets->count(), 2);
            EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
            EXPECT_EQ(ordered->count(), 3);
            EXPECT_EQ(ordered->format().style(), QTextListFormat::ListDecimal);
            // Centring o3 does not break the run: blocks 2 to 4 are one list and o3 is its third
            // item.
            EXPECT_EQ(ordered->itemText(blockAt(document, 4)), QStringLiteral("3."));
            EXPECT_EQ(blockAt(document, 4).blockFormat().alignment(), Qt::AlignHCenter);
            ASSERT_TRUE(blockAt(document, 5).textList());
            // Block 5 is a bullet like blocks 0 and 1, but the ordered run between them makes it a
            // new list. The plain block 6 likewise makes block 7 start again at 1.
            EXPECT_NE(blockAt(document, 5).textList(), bullets);
            EXPECT_EQ(blockAt(document, 6).textList(), nullptr);
            ASSERT_TRUE(blockAt(document, 7).textList());
            EXPECT_EQ(blockAt(document, 7).textList()->itemText(blockAt(document, 7)), QStringLiteral("1."));
        } },
    { "quote and code",
        R"([{"insert":"said"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"f(x);"},{"insert":"\n","attributes":{"code-block":true}}])",
        [](const QTextDocument &document) {
            EXPECT_EQ(blockAt(document, 0).blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 1);
            EXPECT_GT(blockAt(document, 0).blockFormat().leftMargin(), 0);
            EXPECT_TRUE(blockAt(document, 1).blockFormat().nonBreakableLines());
            EXPECT_TRUE(formatAt(document, 5).fontFixedPitch());
        } },
    { "emoji and Cyrillic",
        "[{\"insert\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \"},"
        "{\"insert\":\"\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD "
        "\xD0\xBC\xD0\xB8\xD1\x80\",\"attributes\":{\"bold\":true}},"
        "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"bullet\"}},{\"insert\":\"\xF0\x9F\x98\x80\\n\"}]",
        [](const QTextDocument &document) {
            // The first insert has six letters and a space, so 7 is the first half of the waving
            // hand's surrogate pair.
            EXPECT_EQ(formatAt(document, 7).fontWeight(), QFont::Bold);
            EXPECT_EQ(blockAt(document, 0).text(), QString::fromUtf8("Привет 👋🏽 мир"));
        } },
    { "several attributes of both kinds together",
        R"([{"insert":"All","attributes":{"bold":true,"italic":true,"underline":true,"strike":true,"link":"https://a.example",)"
        R"("color":"#2196f3","background":"#000000","size":"24.0","font":"Georgia"}},)"
        R"({"insert":"\n","attributes":{"header":2,"align":"right"}},{"insert":"q"},{"insert":"\n","attributes":{"blockquote":true,"align":"justify"}},)"
        R"({"insert":"c"},{"insert":"\n","attributes":{"code-block":true,"list":"ordered"}}])",
        [](const QTextDocument &document) {
            const QTextCharFormat all = formatAt(document, 0);
            // A size set on the text wins over the header's, just as its colour wins over the
            // link's.
            EXPECT_EQ(all.fontPointSize(), 24.0);
            EXPECT_EQ(all.foreground().color(), QColor(0x21, 0x96, 0xf3));
            EXPECT_EQ(blockAt(document, 0).blockFormat().headingLevel(), 2);
            EXPECT_EQ(blockAt(document, 0).blockFormat().alignment(), Qt::AlignRight);
            EXPECT_NE(blockAt(document, 2).textList(), nullptr);
        } },
    { "control characters stay inside their line", R"([{"insert":"a\u0000b\u000bc\u2028d\te\u0085f\n"}])",
        [](const QTextDocument &document) { EXPECT_EQ(document.blockCount(), 1); } },
    { "keys and values no one here writes",
        R"([{"insert":"x","attributes":{"script":"sub","size":"huge","color":"not a colour"}},)"
        R"({"insert":{"image":"https://a.example/b.png"},"attributes":{"bold":true}},{"insert":"y"},)"
        R"({"insert":"\n","attributes":{"indent":1,"list":"checked","header":3}}])",
        [](const QTextDocument &document) {
            EXPECT_EQ(document.characterCount(), 4);
            // "huge" is no number, so no size is set, but toDelta still has to return the value as
            // it came. The line is a level 3 header, so 0 also means that the heading's look is
            // not stored as a point size.
            EXPECT_EQ(formatAt(document, 0).fontPointSize(), 0.0);
            EXPECT_FALSE(formatAt(document, 0).hasProperty(QTextFormat::ForegroundBrush));
            EXPECT_EQ(blockAt(document, 0).blockFormat().headingLevel(), 3);
            // The list value "checked" has no list style tested here, yet the line still has to
            // belong to a list.
            EXPECT_NE(blockAt(document, 0).textList(), nullptr);
        } },
};

} // namespace

TEST(RichTextDocumentConverter, DocumentsComeBackUnchanged)
{
    const RichTextDocumentConverter converter;
    for (const Case &c : kDocuments) {
        SCOPED_TRACE(c.name);
        const RichTextDelta original = delta(c.json);
        QTextDocument document;
        converter.fill(&document, original);
        // characterCount() includes the separator of the last block, as length() includes the
        // final break, so both are 1 for the empty document.
        EXPECT_EQ(document.characterCount(), original.length());
        EXPECT_EQ(RichTextDocumentConverter::toDelta(&document), original);
        c.looks(document);
    }
}

TEST(RichTextDocumentConverter, UpdatesLookAsIfFilledAnew)
{
    // From every document to every other: the fewest-edits path must end
    // exactly where filling from scratch ends, lists and looks included.
    const RichTextDocumentConverter converter;
    for (const Case &from : kDocuments) {
        for (const Case &to : kDocuments) {
            SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
            // Both documents are new for each pair, so nothing carries over. Where from and to are
            // the same entry, the update has to leave the document as it is.
            QTextDocument updated;
            converter.fill(&updated, delta(from.json));
            converter.update(&updated, delta(to.json));
            QTextDocument filled;
            converter.fill(&filled, delta(to.json));
            EXPECT_EQ(RichTextDocumentConverter::toDelta(&updated), delta(to.json));
            // The dump also shows what the delta does not, such as lists split or joined
            // differently and formats left over from the old text.
            EXPECT_EQ(describe(updated), describe(filled));
        }
    }
}

TEST(RichTextDocumentConverter, EditsBetweenCloseDocuments)
{
    // Neighbouring entries must differ: a step that changes nothing may leave nothing to undo, and
    // the undo loop would then go back too far.
    const char *steps[] = {
        R"([{"insert":"one\ntwo\nthree\n"}])",
        // a list over all three lines
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        // the middle line leaves it: two lists, numbering starts again
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two\nthree"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        // and joins it again as a header
        R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},{"insert":"\n","attributes":{"header":1}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        // the header line is joined to the line above
        R"([{"insert":"onetwo"},{"insert":"\n","attributes":{"header":1}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        // bold in the middle of a word, then new lines typed inside it
        R"([{"insert":"on"},{"insert":"etw","attributes":{"bold":true}},{"insert":"o"},{"insert":"\n","attributes":{"header":1}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        R"([{"insert":"on"},{"insert":"e","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":1}},{"insert":"tw","attributes":{"bold":true}},{"insert":"o"},{"insert":"\n","attributes":{"header":1}},{"insert":"three"},{"insert":"\n","attributes":{"list":"ordered"}}])",
        R"([{"insert":"\n"}])",
    };
    const RichTextDocumentConverter converter;
    // One document goes through all the steps, so whatever an update leaves behind can also show
    // up in later comparisons.
    QTextDocument document;
    converter.fill(&document, delta(steps[0]));
    for (size_t i = 1; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        converter.update(&document, delta(steps[i]));
        QTextDocument filled;
        converter.fill(&filled, delta(steps[i]));
        EXPECT_EQ(RichTextDocumentConverter::toDelta(&document), delta(steps[i]));
        EXPECT_EQ(describe(document), describe(filled));
    }
    // Every step is one undo step back.
    for (size_t i = std::size(steps) - 1; i > 0; --i) {
        // With 8 entries, i starts at 7 and the first undo must give steps[6]; the last, at i = 1,
        // gives steps[0], the content from fill. If update made two undo steps, one undo would
        // stop halfway, so it has to group its edits.
        document.undo();
        EXPECT_EQ(RichTextDocumentConverter::toDelta(&document), delta(steps[i - 1])) << "undo to " << i - 1;
    }
}

TEST(RichTextDocumentConverter, LinksAreAnchorsForPainters)
{
    QTextDocument document;
    document.setTextWidth(400);
    RichTextDocumentConverter().fill(&document,
        delta(
            R"([{"insert":"go "},{"insert":"here","attributes":{"link":"https://a.example"}},{"insert":"\n"}])"));
    document.size(); // lays the document out
    const QTextLine line = document.begin().layout()->lineAt(0);
    ASSERT_TRUE(line.isValid());
    // In "go here" the link covers characters 3 to 6. Cursor position 5 is between the first e and
    // the r, with link on both sides, and position 1 is between g and o. Half the line height
    // keeps both points away from the line's edges.
    const QPointF onLink(line.cursorToX(5), line.y() + line.height() / 2);
    const QPointF onText(line.cursorToX(1), line.y() + line.height() / 2);
    EXPECT_EQ(document.documentLayout()->anchorAt(onLink), QStringLiteral("https://a.example"));
    EXPECT_TRUE(document.documentLayout()->anchorAt(onText).isEmpty());
}
