// A caption typed into a media send, and any text sealed through
// ChatProvider::sealTypedText, goes out as a typed text would: sealed with
// the peer's key or the group's stored key, in clear only where no key can
// exist, and not at all when sealing fails.
#include "conversation/conversation_fixture.h"

#include "conversation/chat_error.h"
#include "security/envelope_prefixes.h"
#include "security/group_key_wrapper.h"
#include "server/test_groups.h"

namespace {

class MediaCaptionSealingTest : public ConversationTest
{
protected:
    QList<QJsonObject> posted() { return TestMessages::of(server).all(); }

    static constexpr QLatin1StringView kAddress { "https://example.org/uploads/a.png" };
};

TEST_F(MediaCaptionSealingTest, ATypedCaptionIsSealedForThePeerAndItsLocalCopyShowsItInClear)
{
    auto chat = openChat(*alice, bob->id());
    type(*chat, QStringLiteral("смотри"));
    runTask(chat->sendMediaMessage(QStringLiteral("GIF"), kAddress, QStringLiteral("image")));

    ASSERT_EQ(posted().size(), 1);
    const QString sent = posted().first().value("text").toString();
    EXPECT_TRUE(sent.startsWith(kPeerEnvelopeV1Prefix)) << qPrintable(sent);
    EXPECT_EQ(posted().first().value("message_type").toString(), QStringLiteral("image"));
    // The peer opens it to what was typed.
    EXPECT_EQ(runTask(bob->e2ee().decryptFromPeer(sent, alice->publicKey)), QStringLiteral("смотри"));
    EXPECT_TRUE(texts(chat->messageList()).contains(QStringLiteral("смотри")));
}

TEST_F(MediaCaptionSealingTest, AFixedCaptionWithNothingTypedGoesAsItIs)
{
    auto chat = openChat(*alice, bob->id());
    runTask(chat->sendMediaMessage(QStringLiteral("GIF"), kAddress, QStringLiteral("image")));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().first().value("text").toString(), QStringLiteral("GIF"));
}

TEST_F(MediaCaptionSealingTest, WhenSealingFailsNothingIsPostedAndTheCaptionStaysInTheComposer)
{
    // The peer's key cannot be learnt: a typed text must not go in clear.
    server.answerWithJson(QStringLiteral("/profile/%1").arg(bob->id()), 500, QJsonObject {});
    auto chat = openChat(*alice, bob->id());
    type(*chat, QStringLiteral("тайна"));
    EXPECT_THROW(
        runTask(chat->sendMediaMessage(QStringLiteral("GIF"), kAddress, QStringLiteral("image"))), ChatError);
    EXPECT_THROW(runTask(chat->sealTypedText(QStringLiteral("55.75, 37.61"))), ChatError);
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(chat->composer().plainText().trimmed(), QStringLiteral("тайна"));
    EXPECT_TRUE(chat->messageList().isEmpty());
}

TEST_F(MediaCaptionSealingTest, TheAssistantAccountGetsCaptionsInClear)
{
    auto chat = openChat(*alice, ChatProvider::systemAccountId);
    type(*chat, QStringLiteral("подпись"));
    const ChatProvider::SealedText sealed = runTask(chat->sealTypedText(QStringLiteral("подпись")));
    EXPECT_FALSE(sealed.sealed);
    EXPECT_EQ(sealed.text, QStringLiteral("подпись"));
}

TEST_F(MediaCaptionSealingTest, AGroupCaptionIsSealedWithTheStoredGroupKey)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("команда"), { bob->id() });
    const QByteArray key = GroupKeyWrapper::generateGroupKey();
    runTask(alice->groups().storeGroupKey(group, key));
    auto chat = openChat(*alice, 0, ChatProviderOptions { group });
    type(*chat, QStringLiteral("всем"));
    runTask(chat->sendMediaMessage(QStringLiteral("GIF"), kAddress, QStringLiteral("image")));

    ASSERT_EQ(posted().size(), 1);
    const QString sent = posted().first().value("text").toString();
    ASSERT_TRUE(sent.startsWith(kGroupEnvelopePrefix)) << qPrintable(sent);
    EXPECT_EQ(GroupE2eeManager::decryptWithGroupKey(sent, key), QStringLiteral("всем"));
}

} // namespace
