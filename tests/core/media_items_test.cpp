// The shared media of a conversation: which messages are pictures and
// videos, which are files, and how a file row is titled.
#include "core/store/media_items.h"

#include <gtest/gtest.h>

namespace {

// Builds a message with just the fields the sorting needs. The Undefined default leaves
// is_one_time out altogether, which keeps a message without the field apart from one that has it
// set to false.
QJsonObject message(const char *type, const char *url, QJsonValue oneTime = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject m { { "message_type", type }, { "file_url", url } };
    if (!oneTime.isUndefined())
        m.insert("is_one_time", oneTime);
    return m;
}

TEST(MediaItemsTest, MessagesSortIntoPicturesAndFilesAndOneTimeOnesIntoNeither)
{
    struct Case
    {
        const char *name;
        QJsonObject message;
        // The three expectations are independent: a file whose address ends in .mp4 belongs to
        // both lists and is a video as well.
        bool media;
        bool file;
        bool video;
    };
    // A .mp4 ending makes even a text message a video, while a voice message counts as a file. The
    // number 1 marks a one-time message like true does, but the text "true" does not. isVideoItem
    // ignores the mark, so a one-time .mp4 stays a video though neither list shows it.
    const Case cases[] = {
        { "image", message("image", "http://h/a.jpg"), true, false, false },
        { "video", message("video", "http://h/a.mov"), true, false, true },
        { "file ending .mp4", message("file", "http://h/clip.mp4"), true, true, true },
        { "text ending .mp4", message("text", "http://h/clip.mp4"), true, false, true },
        { "file", message("file", "http://h/a.pdf"), false, true, false },
        { "voice", message("voice", "http://h/a.ogg"), false, true, false },
        { "text", message("text", ""), false, false, false },
        { "one-time true", message("image", "http://h/a.jpg", true), false, false, false },
        { "one-time 1", message("file", "http://h/a.mp4", 1), false, false, true },
        { "one-time false", message("image", "http://h/a.jpg", false), true, false, false },
        { "one-time text", message("image", "http://h/a.jpg", "true"), true, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With a single message in the list, the size of each result, 1 or 0, is the answer for
        // that message.
        const QJsonArray list { c.message };
        EXPECT_EQ(mediaItems(list).size(), c.media ? 1 : 0);
        EXPECT_EQ(fileItems(list).size(), c.file ? 1 : 0);
        EXPECT_EQ(isVideoItem(c.message), c.video);
    }

    // The order of the messages is kept; items that are no object are skipped.
    const QJsonArray mixed { message("image", "http://h/1.jpg"), QJsonValue(3), message("file", "http://h/2.mp4"),
        message("video", "http://h/3.webm") };
    const QList<QJsonObject> media = mediaItems(mixed);
    // Four entries go in and the number 3 drops out. ASSERT guards the at() calls below, which
    // need indexes 1 and 2 to exist.
    ASSERT_EQ(media.size(), 3);
    EXPECT_EQ(media.at(1).value("file_url"), QJsonValue("http://h/2.mp4"));
    EXPECT_EQ(media.at(2).value("file_url"), QJsonValue("http://h/3.webm"));
}

TEST(MediaItemsTest, AFileRowNeverShowsASealedCaptionAndCutsTheTimeToMinutes)
{
    struct Case
    {
        const char *text;
        QString title;
    };
    const QString sealed = QStringLiteral("🔒 [Зашифрованное сообщение]");
    // An empty text gives the caller's fallback title. The prefix is matched by case and after
    // leading blanks, and needs no version part behind it, as "GRP_E2E:payload" shows.
    const Case cases[] = {
        { "", QStringLiteral("Файл") },
        { "отчёт.pdf", QStringLiteral("отчёт.pdf") },
        { "E2E:v1:abc:payload", sealed },
        { "GRP_E2E:v1:abc:payload", sealed },
        { "GK_E2E:v1:abc:payload", sealed },
        { "  GRP_E2E:payload", sealed },
        { "e2e: not sealed", QStringLiteral("e2e: not sealed") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QJsonObject m = message("file", "http://h/a.pdf");
        m.insert("text", QString::fromUtf8(c.text));
        EXPECT_EQ(fileItemTitle(m, QStringLiteral("Файл")), c.title);
    }
    // Seconds and fractions are cut, which leaves 16 characters. A shorter text stays whole, and a
    // missing time gives an empty one.
    EXPECT_EQ(fileItemTime(QJsonObject { { "time", "2024-05-01T12:34:56.789" } }), QStringLiteral("2024-05-01T12:34"));
    EXPECT_EQ(fileItemTime(QJsonObject { { "time", "12:" } }), QStringLiteral("12:"));
    EXPECT_EQ(fileItemTime(QJsonObject {}), QString());
}

} // namespace
