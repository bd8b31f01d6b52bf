/*
 * Pins down how RichTextDelta reads, normalises, measures and writes rich text held as a JSON list
 * of inserts. Literals go in through fromJson or fromPlainText, and the tests compare what comes
 * back as JSON, plain text, length or attributes. Positions count UTF-16 units, and a document
 * ends with a line break, which is added if the input lacks it. Malformed JSON documents have to
 * raise RichTextDeltaError.
 */
#include "richtext/rich_text_delta.h"
#include "richtext/rich_text_delta_error.h"
#include "richtext/rich_text_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonArray array(const char *json)
{
    // Text that does not parse, or whose top level is no list, gives an empty array without an
    // error.
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

std::string pretty(const QJsonArray &array)
{
    // QJsonObject keeps its keys sorted, so equal content prints alike whatever the key order in
    // the source text.
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

TEST(RichTextDelta, EmptyDocumentIsOneLineBreak)
{
    const RichTextDelta empty;
    // The break that ends a document is written out and counts towards the length, yet a document
    // with nothing else is still empty.
    EXPECT_EQ(empty.toJson(), QStringLiteral(R"([{"insert":"\n"}])"));
    EXPECT_EQ(empty.toPlainText(), QStringLiteral("\n"));
    EXPECT_EQ(empty.length(), 1);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(RichTextDelta::fromPlainText(QStringLiteral(" ")).isEmpty());
}

TEST(RichTextDelta, ReadsJsonIntoNormalForm)
{
    struct Case
    {
        const char *name;
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        { "bare list", R"([{"insert":"Hi "},{"insert":"there","attributes":{"bold":true}},{"insert":"\n"}])",
            R"([{"insert":"Hi "},{"insert":"there","attributes":{"bold":true}},{"insert":"\n"}])" },
        { "object with ops", R"({"ops":[{"insert":"a\n"}]})", R"([{"insert":"a\n"}])" },
        { "equal neighbours merge",
            R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b","attributes":{"bold":true}},{"insert":"c"},{"insert":"\n"}])",
            R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"c\n"}])" },
        { "final line break added", R"([{"insert":"abc"}])", R"([{"insert":"abc\n"}])" },
        { "final line break after an embed", R"([{"insert":{"image":"a.png"}}])",
            R"([{"insert":{"image":"a.png"}},{"insert":"\n"}])" },
        { "empty list", R"([])", R"([{"insert":"\n"}])" },
        { "empty inserts and null attributes dropped",
            R"([{"insert":""},{"insert":"a","attributes":{"bold":null,"italic":true}},{"insert":"\n","attributes":null}])",
            R"([{"insert":"a","attributes":{"italic":true}},{"insert":"\n"}])" },
        { "inline attributes leave line breaks", R"([{"insert":"a\nb\n","attributes":{"bold":true}}])",
            R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n"},{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])" },
        { "line attributes leave text",
            R"([{"insert":"a","attributes":{"header":1,"italic":true}},{"insert":"\n","attributes":{"header":2}}])",
            R"([{"insert":"a","attributes":{"italic":true}},{"insert":"\n","attributes":{"header":2}}])" },
        { "unknown keys and values kept where they are",
            R"([{"insert":"a","attributes":{"script":"sub","size":"huge"}},{"insert":"\n","attributes":{"indent":1,"list":"checked","header":3}}])",
            R"([{"insert":"a","attributes":{"script":"sub","size":"huge"}},{"insert":"\n","attributes":{"indent":1,"list":"checked","header":3}}])" },
        { "embeds never merge",
            R"([{"insert":{"image":"a.png"}},{"insert":{"image":"a.png"}},{"insert":"\n"}])",
            R"([{"insert":{"image":"a.png"}},{"insert":{"image":"a.png"}},{"insert":"\n"}])" },
        { "line breaks of other systems", R"([{"insert":"a\r\nb\rc\u2029d\n"}])",
            R"([{"insert":"a\nb\nc\nd\n"}])" },
        { "frame boundary characters", R"([{"insert":"a\ufdd0b\ufdd1\n"}])",
            R"([{"insert":"a\ufffdb\ufffd\n"}])" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RichTextDelta delta = RichTextDelta::fromJson(QString::fromUtf8(c.input));
        EXPECT_EQ(pretty(delta.toJsonArray()), pretty(array(c.expected)));
        // Normal form is stable.
        EXPECT_EQ(RichTextDelta::fromJson(delta.toJson()), delta);
    }
}

TEST(RichTextDelta, RejectsWhatIsNoDocument)
{
    // The first two are not JSON; 42 and "text" are neither a list nor an object. The others fail
    // on structure: no ops list, an entry that is no insert, an insert of the wrong type or an
    // empty embed, or attributes that are no object.
    const char *inputs[] = {
        "",
        "{not json",
        "42",
        R"("text")",
        R"({"insert":"a"})",
        R"({"ops":"a"})",
        R"(["a"])",
        R"([{"retain":3}])",
        R"([{"delete":1}])",
        R"([{"insert":5}])",
        R"([{"insert":{}}])",
        R"([{"insert":"a","attributes":[1]}])",
        R"([{"insert":"a","attributes":"bold"}])",
    };
    for (const char *input : inputs) {
        SCOPED_TRACE(input);
        try {
            RichTextDelta::fromJson(QString::fromUtf8(input));
            // Reached when fromJson returns. The failure is recorded without leaving the test, so
            // the remaining inputs still run.
            ADD_FAILURE() << "no error";
        } catch (const RichTextDeltaError &error) {
            // With start 0, rfind can match at the front alone, so 0 means the message begins with
            // the prefix; otherwise it gives npos.
            EXPECT_EQ(std::string(error.what()).rfind("RichTextDelta: ", 0), 0u) << error.what();
        }
    }
}

TEST(RichTextDelta, KeepsEmojiAndCyrillicInUtf16Positions)
{
    const QString json = QString::fromUtf8(
        R"([{"insert":"Привет, "},{"insert":"мир 👋🏽","attributes":{"bold":true}},{"insert":"\n","attributes":{"align":"right"}}])");
    const RichTextDelta delta = RichTextDelta::fromJson(json);
    // Written as UTF-8, not as escapes.
    EXPECT_EQ(delta.toJson(),
        QString::fromUtf8(
            R"([{"insert":"Привет, "},{"attributes":{"bold":true},"insert":"мир 👋🏽"},)"
            R"({"attributes":{"align":"right"},"insert":"\n"}])"));
    EXPECT_EQ(delta.toPlainText(), QString::fromUtf8("Привет, мир 👋🏽\n"));
    // Eight Cyrillic and Latin characters, four more, a space and two surrogate pairs, the break.
    EXPECT_EQ(delta.length(), 8 + 4 + 4 + 1);
    // The 17 positions give 17 units, which separates the halves of each surrogate pair; fromOps
    // has to merge them back into the three inserts.
    EXPECT_EQ(delta.units().size(), delta.length());
    EXPECT_EQ(RichTextDelta::fromOps(delta.units()), delta);
    EXPECT_EQ(RichTextDelta::fromJson(delta.toJson()), delta);
}

TEST(RichTextDelta, PlainTextAndEmbeds)
{
    const RichTextDelta plain = RichTextDelta::fromPlainText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(plain.toJson(), QStringLiteral(R"([{"insert":"a\nb\n"}])"));

    const RichTextDelta withImage = RichTextDelta::fromJson(
        QStringLiteral(R"([{"insert":"x"},{"insert":{"image":"a.png"}},{"insert":"y\n"}])"));
    // An embed takes one position and reads as U+FFFC: x, the image, y and the break make 4.
    EXPECT_EQ(withImage.toPlainText(), QStringLiteral("x\uFFFCy\n"));
    EXPECT_EQ(withImage.length(), 4);
}

TEST(RichTextDelta, AttributesThatInsertedTextTakes)
{
    // "ab" bold, "cd" linked, a level-1 header line, then a plain line "ef".
    const RichTextDelta delta = RichTextDelta::fromJson(QStringLiteral(
        R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cd","attributes":{"link":"https://a.example"}},)"
        R"({"insert":"\n","attributes":{"header":1}},{"insert":"ef\n"}])"));
    const QJsonObject bold { { "bold", true } };
    const QJsonObject link { { "link", "https://a.example" } };
    const QJsonObject header { { "header", 1 } };
    struct Case
    {
        int index;
        QJsonObject inserted;
        QJsonObject line;
    };
    // The positions are a0 b1 c2 d3, break 4, e5 f6, break 7, and an index means the gap before
    // that character. Inserted text follows the character on its left, except at a line start or
    // the end of a link: index 2 gets bold from b, though c is linked. Line attributes come from
    // the next break, 4 for indexes 0 to 4 and 7 for 5 to 7.
    const Case cases[] = {
        { 0, {}, header }, // start of a line: nothing
        { 1, bold, header }, // inside bold text
        { 2, bold, header }, // after bold, before the link
        { 3, link, header }, // inside the link
        { 4, {}, header }, // right after the link: it does not grow
        { 5, {}, {} },
        { 6, {}, {} },
        { 7, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(delta.insertionAttributes(c.index), c.inserted);
        EXPECT_EQ(delta.lineAttributes(c.index), c.line);
    }
}
