// The one local copy of a message being sent carries what the list and the
// offline queue read, whatever was sent.
#include "conversation/chat_local_copy.h"

#include "conversation/poll_data.h"
#include "core/net/send_message_request.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(LocalCopy, ATextAFileAndAPollEachCarryEveryKeyTheListReads)
{
    // The offset and the milliseconds are there on purpose: 12:00:00.250 at +03:00 must come out
    // as 09:00:00.250Z, which fails if the copy keeps the local hour or drops the fraction.
    const QDateTime time = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.250+03:00"), Qt::ISODateWithMs);
    // This request never sets a message type, yet its copy must say "text". Its text is what goes
    // on the wire and differs from the text in the source below, so a copy built from the wrong
    // one shows at once.
    SendMessageRequest text;
    text.text = QStringLiteral("E2E:v1:sealed");
    text.receiverId = 2;
    text.replyToId = 40;
    text.isOneTime = true;
    SendMessageRequest file;
    file.messageType = QStringLiteral("image");
    file.fileUrl = QStringLiteral("https://example.test/photo.jpg");
    file.groupId = 9;
    file.topicId = 3;
    file.expireIn = 60;
    SendMessageRequest poll;
    poll.messageType = QStringLiteral("poll");
    poll.receiverId = 2;
    poll.pollData = PollData { QStringLiteral("Когда?"), { QStringLiteral("сейчас") }, false, false, 0 }.toJson();

    struct Case
    {
        const char *name;
        // A reference, so the three requests above must outlive the table of cases.
        const SendMessageRequest &request;
        LocalCopySource source;
        QString type;
        std::optional<qint64> receiver, group, topic, replyTo;
        bool oneTime;
        qint64 expireIn;
    };
    const Case cases[] = {
        { "a sealed text", text, { -100, 1, time, QStringLiteral("привет"), QStringLiteral("{\"ops\":[]}"), true },
            QStringLiteral("text"), 2, std::nullopt, std::nullopt, 40, true, 0 },
        { "a file in a topic", file, { -101, 1, time, QStringLiteral("📷 Изображение"), std::nullopt, false },
            QStringLiteral("image"), std::nullopt, 9, 3, std::nullopt, false, 60 },
        { "a poll", poll, { -102, 1, time, QStringLiteral("Опрос: Когда?"), std::nullopt, false },
            QStringLiteral("poll"), 2, std::nullopt, std::nullopt, std::nullopt, false, 0 },
    };
    // The expectations run for all three kinds, so a field that one kind lacks must read as empty
    // there and may not take a value from elsewhere: the file in topic 3 has a group and no
    // receiver, the poll a receiver and no group.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage copy = buildLocalCopy(c.request, c.source);
        EXPECT_EQ(copy.id(), c.source.localId);
        EXPECT_TRUE(copy.isLocal());
        EXPECT_EQ(copy.senderId(), 1);
        EXPECT_EQ(copy.senderName(), QStringLiteral("Я"));
        // What the user wrote, never what went on the wire.
        EXPECT_EQ(copy.text(), c.source.text);
        EXPECT_EQ(copy.richText(), c.source.richText);
        EXPECT_EQ(copy.fileUrl(), c.request.fileUrl);
        EXPECT_EQ(copy.messageType(), c.type);
        EXPECT_EQ(copy.status(), QLatin1String(ChatMessage::kStatusPending));
        EXPECT_EQ(copy.time(), QStringLiteral("2026-03-01T09:00:00.250Z"));
        EXPECT_EQ(copy.receiverId(), c.receiver);
        EXPECT_EQ(copy.groupId(), c.group);
        EXPECT_EQ(copy.topicId(), c.topic);
        EXPECT_EQ(copy.replyToId(), c.replyTo);
        EXPECT_EQ(copy.isOneTime(), c.oneTime);
        EXPECT_EQ(copy.expireIn(), c.expireIn);
        EXPECT_FALSE(copy.isRead());
        EXPECT_FALSE(copy.isPinned());
        EXPECT_FALSE(copy.isEdited());
        EXPECT_TRUE(copy.reactions().isEmpty());
        // The copy remembers in its JSON whether it was written for a sealed chat. A missing key
        // reads as false here, so an unsealed copy may leave it out.
        EXPECT_EQ(copy.json().value(QLatin1String(ChatMessage::kSealedKey)).toBool(), c.source.sealed);
        // Compared for the text and the file as well, so a copy without a poll must agree with its
        // request too.
        EXPECT_EQ(copy.json().value(QLatin1String("poll_data")), c.request.pollData);
    }
}

} // namespace
