/*
 * Tests the small parts inside a bubble one at a time: reaction chips, text colours, the footer
 * and the reply quote. The inputs are JSON records wrapped as a ChatMessage, or plain names, and
 * no widget or server is involved. Tables of cases cover the looser forms a field may take, such
 * as 1 for true, a number for a text or a field left out. Colours are checked against a scheme
 * grown from one fixed seed.
 */
#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/reactions_row.h"
#include "conversation/ui/bubbles/reply_quote.h"
#include "core/ui/theme/color_scheme.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

ChatMessage record(const QJsonObject &fields)
{
    return ChatMessage(fields);
}

ColorScheme lightScheme()
{
    return ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), Brightness::light);
}

} // namespace

TEST(ReactionsRowTest, counts_equal_texts_in_the_order_they_first_occur)
{
    // QJsonObject walks its keys in sorted order, so the texts come as 👍, ❤️, 👍 and first
    // occurrence puts 👍 ahead with a count of 2.
    const QJsonObject reactions { { "1", "👍" }, { "2", "❤️" }, { "3", "👍" } };
    const QStringList values = ReactionsRow::values(record({ { "reactions", reactions } }));
    ReactionsRow row(values, lightScheme());
    ASSERT_EQ(row.chips().size(), 2);
    EXPECT_EQ(row.chips().at(0).text, QStringLiteral("👍"));
    EXPECT_EQ(row.chips().at(0).count, 2);
    EXPECT_EQ(row.chips().at(1).text, QStringLiteral("❤️"));
    EXPECT_EQ(row.chips().at(1).count, 1);
}

TEST(ReactionsRowTest, reads_a_map_or_the_json_text_of_one_and_nothing_else)
{
    const QJsonObject three { { "5", "🔥" }, { "6", "🔥" }, { "7", "🔥" } };
    struct Case
    {
        const char *what;
        QJsonValue value;
        int chips;
        // Checked only where chips are expected, since first() needs a list that is not empty.
        int firstCount;
    };
    // In the last row the number 7 and the text "7" count as the same text, hence one chip of 2.
    const Case cases[] = {
        { "a map", three, 1, 3 },
        { "its JSON text", QString::fromUtf8(QJsonDocument(three).toJson()), 1, 3 },
        { "an empty object's text", QStringLiteral("{}"), 0, 0 },
        { "text that is no JSON", QStringLiteral("👍👍"), 0, 0 },
        { "a list's text", QStringLiteral("[\"👍\"]"), 0, 0 },
        { "a number", 5, 0, 0 },
        { "absent", QJsonValue(QJsonValue::Undefined), 0, 0 },
        { "a value that is no text", QJsonObject { { "1", 7 }, { "2", "7" } }, 1, 2 },
    };
    for (const Case &c : cases) {
        QJsonObject fields;
        if (!c.value.isUndefined())
            fields.insert("reactions", c.value);
        ReactionsRow row(ReactionsRow::values(record(fields)), lightScheme());
        EXPECT_EQ(row.chips().size(), c.chips) << c.what;
        if (c.chips > 0) {
            EXPECT_EQ(row.chips().first().count, c.firstCount) << c.what;
        }
        EXPECT_EQ(row.isEmpty(), c.chips == 0) << c.what;
    }
}

TEST(ReactionsRowTest, chips_wrap_four_apart_within_the_width)
{
    QStringList values;
    for (const char *emoji : { "😀", "😃", "😄", "😁", "😆", "😅", "🤣", "😂" })
        values.append(QString::fromUtf8(emoji));
    ReactionsRow row(values, lightScheme());
    // Wrapping depends on the width given here, so the rects mean nothing before this call.
    const QSize size = row.layout(120);
    EXPECT_LE(size.width(), 120);
    const QList<ReactionsRow::Chip> &chips = row.chips();
    EXPECT_GT(chips.last().rect.top(), chips.first().rect.top()) << "wrapped onto further lines";
    // QRect's right() is the last pixel inside, so the next free one is right() + 1: a chip over 0
    // to 29 puts its neighbour at 34.
    EXPECT_EQ(chips.at(1).rect.left(), chips.at(0).rect.right() + 1 + 4);
}

TEST(BubbleTextTest, a_senders_colour_follows_the_sum_of_the_names_code_units)
{
    const ColorScheme scheme = lightScheme();
    EXPECT_EQ(BubbleText::senderColour(QStringLiteral("A"), scheme), QColor(0xAB47BC))
        << "65 mod 9 = 2: purple";
    // An empty name would sum to 0 and share the colour of "H"; it gets the scheme's primary
    // instead.
    EXPECT_EQ(BubbleText::senderColour(QString(), scheme), scheme.primary);
    EXPECT_EQ(BubbleText::senderColour(QStringLiteral("Анна"), scheme),
        BubbleText::senderColour(QStringLiteral("Анна"), scheme));
    EXPECT_EQ(BubbleText::senderColour(QStringLiteral("B"), scheme), QColor(0x7E57C2)) << "66 mod 9 = 3";
    EXPECT_EQ(BubbleText::senderColour(QStringLiteral("H"), scheme), QColor(0xEF5350)) << "72 mod 9 = 0";
    // 65 + 72 = 137 = 15 × 9 + 2, the same remainder as for "A" alone, so the two names share a
    // colour.
    EXPECT_EQ(BubbleText::senderColour(QStringLiteral("AH"), scheme), QColor(0xAB47BC)) << "137 mod 9 = 2";
}

TEST(BubbleTextTest, link_colours_follow_side_and_brightness)
{
    const ColorScheme light = lightScheme();
    const ColorScheme dark = ColorScheme::fromSeed(QColor(0x67, 0x50, 0xA4), Brightness::dark);
    EXPECT_EQ(BubbleText::linkColour(true, light), QColor(0x00E5FF));
    EXPECT_EQ(BubbleText::linkColour(true, dark), QColor(0x00E5FF));
    // On the other side the link colour depends on brightness, while own bubbles use one for both.
    EXPECT_EQ(BubbleText::linkColour(false, dark), QColor(0x18FFFF));
    EXPECT_EQ(BubbleText::linkColour(false, light), QColor(0x0D47A1));
    EXPECT_EQ(BubbleText::linkBackground(false, light), QColor(0xE3F2FD));
}

TEST(BubbleFooterTest, edited_shows_for_true_or_one_only)
{
    struct Case
    {
        QJsonValue value;
        bool edited;
    };
    const Case cases[] = { { true, true }, { 1, true }, { 0, false }, { false, false },
        { QJsonValue(QJsonValue::Undefined), false } };
    for (const Case &c : cases) {
        BubbleInputs inputs;
        QJsonObject fields;
        if (!c.value.isUndefined())
            fields.insert("is_edited", c.value);
        inputs.message = record(fields);
        EXPECT_EQ(BubbleFooter(inputs).edited(), c.edited) << c.value.toVariant().toString().toStdString();
    }
    BubbleInputs plain;
    plain.timeText = QStringLiteral("10:00");
    BubbleInputs marked = plain;
    // Only the message differs from plain, with the same time text, so the extra width comes from
    // the marks it adds.
    marked.message = record({ { "is_edited", 1 }, { "expire_in", 30 } });
    EXPECT_GT(BubbleFooter(marked).size().width(), BubbleFooter(plain).size().width());
    EXPECT_TRUE(BubbleFooter(marked).disappearing());
}

TEST(ReplyQuoteTest, a_one_time_target_shows_its_teaser_never_its_text)
{
    const ColorScheme scheme = lightScheme();
    // The viewer: a one-time text with this sender_id is worded as sent, while another's invites a
    // tap.
    const qint64 me = 5;
    struct Case
    {
        QJsonObject target;
        QString text;
    };
    // After the plain record, each text is "secret" and must not show. A file picks the photo or
    // video teaser by its ending, and .MOV counts as video despite the capitals.
    const Case cases[] = {
        { { { "id", 1 }, { "sender_id", 9 }, { "text", "plain words" } }, "plain words" },
        { { { "id", 2 }, { "sender_id", 9 }, { "is_one_time", 1 }, { "text", "secret" } },
            "Нажмите, чтобы прочитать" },
        { { { "id", 3 }, { "sender_id", 5 }, { "is_one_time", true }, { "text", "secret" } },
            "Сгорающий текст отправлен" },
        { { { "id", 4 }, { "sender_id", 9 }, { "is_one_time", 1 }, { "text", "secret" },
              { "file_url", "http://h/a.jpg" } },
            "Одноразовое фото (10 сек)" },
        { { { "id", 5 }, { "sender_id", 9 }, { "is_one_time", 1 }, { "text", "secret" },
              { "file_url", "http://h/a.MOV" } },
            "Одноразовое видео (10 сек)" },
    };
    for (const Case &c : cases) {
        const ReplyQuote quote(record(c.target), false, me, QStringLiteral("Сообщение..."), scheme);
        EXPECT_EQ(quote.text(), c.text);
        EXPECT_EQ(quote.title(), QStringLiteral("Сообщение")) << "no sender name: the hint without its dots";
        EXPECT_EQ(quote.targetId(), c.target.value("id").toInteger());
    }
}
