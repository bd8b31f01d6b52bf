// Two headless clients hold a conversation over the local test server.
#include "conversation/conversation_fixture.h"

#include "conversation/chat_error.h"
#include "conversation/poll_tally.h"
#include "core/net/socket_provider.h"
#include "core/store/draft_service.h"
#include "richtext/rich_text_delta.h"
#include "security/envelope_prefixes.h"
#include "security/group_key_wrapper.h"
#include "server/test_groups.h"
#include "support/api_idle.h"
#include "support/log_capture.h"
#include "support/server_round_trip.h"

#include <QJsonArray>

namespace {

const ChatMessage *findMessage(const ChatProvider &chat, qint64 id)
{
    for (const ChatMessage &message : chat.messageList()) {
        if (message.id() == id)
            return &message;
    }
    return nullptr;
}

bool hasText(const ChatProvider &chat, const QString &text)
{
    for (const ChatMessage &message : chat.messageList()) {
        if (message.text() == text)
            return true;
    }
    return false;
}

TEST_F(ConversationTest, TwoClientsTalkSealedAndSeeEditsDeletesPinsReactionsTypingAndReceiptsLive)
{
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    ASSERT_EQ(a->peerPublicKey(), std::optional<QByteArray>(bob->publicKey));
    ASSERT_EQ(b->peerPublicKey(), std::optional<QByteArray>(alice->publicKey));

    // Typing, both ways.
    type(*a, QStringLiteral("Привет, Боб"));
    ASSERT_TRUE(waitFor([&] { return b->peerTyping(); }));
    type(*b, QStringLiteral("…"));
    ASSERT_TRUE(waitFor([&] { return a->peerTyping(); }));
    b->composer().clear();
    ASSERT_TRUE(waitFor([&] { return !a->peerTyping(); }));

    runTask(a->sendMessage());
    EXPECT_TRUE(a->composer().plainText().trimmed().isEmpty());

    // The server only ever saw envelopes.
    const QJsonObject onServer = TestMessages::of(server).all().last();
    const qint64 id = onServer.value(QLatin1String("id")).toInteger();
    EXPECT_TRUE(onServer.value(QLatin1String("text")).toString().startsWith(kPeerEnvelopeV1Prefix));
    EXPECT_TRUE(onServer.value(QLatin1String("rich_text")).toString().startsWith(kPeerEnvelopeV1Prefix));
    for (const auto &request : server.requests())
        EXPECT_FALSE(QString::fromUtf8(request.body).contains(QStringLiteral("Привет")))
            << request.path.toStdString();

    // A's local copy gave way to the server's copy; B got it live, opened it
    // and stored it.
    ASSERT_TRUE(waitFor([&] { return findMessage(*a, id) != nullptr; }));
    EXPECT_EQ(a->messageList().size(), 1);
    EXPECT_EQ(findMessage(*a, id)->text(), QStringLiteral("Привет, Боб"));
    ASSERT_TRUE(waitFor([&] { return findMessage(*b, id) != nullptr; }));
    EXPECT_EQ(findMessage(*b, id)->text(), QStringLiteral("Привет, Боб"));
    EXPECT_FALSE(b->peerTyping());
    const QList<ChatMessage> stored = bob->messages().loadConversation(alice->id(), std::nullopt);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().text(), QStringLiteral("Привет, Боб"));

    // An edit is sealed like a new message and reaches B about 100 ms later.
    a->startEdit(*findMessage(*a, id));
    EXPECT_EQ(a->composer().plainText().trimmed(), QStringLiteral("Привет, Боб"));
    a->composer().setDocument(RichTextDelta::fromPlainText(QStringLiteral("Привет, Боб!")));
    runTask(a->sendMessage());
    EXPECT_FALSE(a->editTarget());
    const QJsonObject edited = *TestMessages::of(server).find(id);
    EXPECT_TRUE(edited.value(QLatin1String("text")).toString().startsWith(kPeerEnvelopeV1Prefix));
    ASSERT_TRUE(waitFor([&] { return findMessage(*b, id)->text() == QStringLiteral("Привет, Боб!"); }));
    EXPECT_TRUE(findMessage(*b, id)->isEdited());

    // Pins and reactions made through the REST calls arrive as events.
    runTask(alice->api().pinMessage(id, true));
    ASSERT_TRUE(waitFor([&] { return findMessage(*b, id)->isPinned() && findMessage(*a, id)->isPinned(); }));
    runTask(bob->api().reactToMessage(QStringLiteral("👍"), id));
    ASSERT_TRUE(waitFor([&] { return !findMessage(*a, id)->reactions().isEmpty(); }));
    EXPECT_EQ(
        findMessage(*a, id)->reactions().value(QString::number(bob->id())).toString(), QStringLiteral("👍"));

    // B answers; A's chat takes it the same way.
    type(*b, QStringLiteral("Привет, Алиса"));
    runTask(b->sendMessage());
    ASSERT_TRUE(waitFor([&] { return hasText(*a, QStringLiteral("Привет, Алиса")); }));

    // Receipts, both ways: the receiving chat acknowledges and reads, and the
    // sender's chat marks its copy. (Sent without the send's own refresh,
    // which would race the receipts with the server's older page.)
    struct Side
    {
        TestClient *client;
        ChatProvider *chat;
    };
    for (const auto &[from, to] : { std::pair(Side { alice.get(), a.get() }, Side { bob.get(), b.get() }),
             std::pair(Side { bob.get(), b.get() }, Side { alice.get(), a.get() }) }) {
        SCOPED_TRACE(from.client->user.username.toStdString());
        SendMessageRequest receipt;
        receipt.text = QStringLiteral("квитанция");
        receipt.receiverId = to.client->id();
        runTask(from.client->api().sendMessage(receipt));
        const qint64 receiptId = TestMessages::of(server).all().last().value(QLatin1String("id")).toInteger();
        ASSERT_TRUE(waitFor([&] { return findMessage(*to.chat, receiptId) != nullptr; }));
        ASSERT_TRUE(waitFor([&] {
            const ChatMessage *mine = findMessage(*from.chat, receiptId);
            return mine && mine->isRead() && mine->status() == QStringLiteral("delivered");
        }));
    }

    // A deletion takes the message out of B's list and box.
    runTask(alice->api().deleteMessage(id));
    ASSERT_TRUE(waitFor([&] { return findMessage(*b, id) == nullptr; }));
    for (const ChatMessage &message : bob->messages().loadConversation(alice->id(), std::nullopt))
        EXPECT_NE(message.id(), id);
}

TEST_F(ConversationTest, AfterAReconnectTheChatCatchesUpOnWhatItMissed)
{
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    type(*a, QStringLiteral("до обрыва"));
    runTask(a->sendMessage());
    type(*a, QStringLiteral("будет удалено"));
    runTask(a->sendMessage());
    ASSERT_TRUE(waitFor([&] { return hasText(*b, QStringLiteral("будет удалено")); }));
    const qint64 doomed = TestMessages::of(server).all().last().value(QLatin1String("id")).toInteger();

    server.setSocketsRefused(true);
    server.dropAllSockets();
    ASSERT_TRUE(waitFor([&] { return bob->socket().state() != SocketConnectionState::connected; }));

    // What happens while B is away reaches B by no frame.
    runTask(alice->api().deleteMessage(doomed));
    type(*a, QStringLiteral("пока тебя не было"));
    runTask(a->sendMessage());
    EXPECT_FALSE(hasText(*b, QStringLiteral("пока тебя не было")));

    server.setSocketsRefused(false);
    ASSERT_TRUE(waitFor([&] { return hasText(*b, QStringLiteral("пока тебя не было")); }, 20000));
    EXPECT_FALSE(hasText(*b, QStringLiteral("будет удалено")));
    EXPECT_TRUE(hasText(*b, QStringLiteral("до обрыва")));
    EXPECT_EQ(texts(bob->messages().loadConversation(alice->id(), std::nullopt)).last(),
        QStringLiteral("пока тебя не было"));
}

TEST_F(ConversationTest, AScheduledMessageReachesBothChatsWhenItsMomentComesAndNotBefore)
{
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    TestMessages &messages = TestMessages::of(server);

    // A moment a little ahead comes on the server's own time.
    type(*a, QStringLiteral("вскоре"));
    runTask(a->sendMessage(false, QDateTime::currentDateTime().addMSecs(1500)));
    ASSERT_TRUE(waitFor([&] { return hasText(*b, QStringLiteral("вскоре")); }));
    EXPECT_TRUE(messages.held().isEmpty());

    // Twenty seconds ahead: the server keeps it; a message sent meanwhile
    // goes at once.
    type(*a, QStringLiteral("позже"));
    runTask(a->sendMessage(false, QDateTime::currentDateTime().addSecs(20)));
    ASSERT_EQ(messages.held().size(), 1);
    EXPECT_TRUE(
        messages.held().first().value(QLatin1String("text")).toString().startsWith(kPeerEnvelopeV1Prefix));
    type(*a, QStringLiteral("сейчас"));
    runTask(a->sendMessage());
    ASSERT_TRUE(waitFor([&] { return hasText(*b, QStringLiteral("сейчас")); }));
    runTask(b->refreshMessages());
    EXPECT_EQ(texts(b->messageList()), (QStringList { QStringLiteral("вскоре"), QStringLiteral("сейчас") }));
    EXPECT_FALSE(hasText(*a, QStringLiteral("позже")));

    // Its moment comes: stored after what was sent meanwhile, and live in both chats.
    messages.advanceClock(20000);
    EXPECT_TRUE(messages.held().isEmpty());
    ASSERT_TRUE(waitFor(
        [&] { return hasText(*b, QStringLiteral("позже")) && hasText(*a, QStringLiteral("позже")); }));
    const QStringList expected { QStringLiteral("вскоре"), QStringLiteral("сейчас"),
        QStringLiteral("позже") };
    EXPECT_EQ(texts(b->messageList()), expected);
    runTask(b->refreshMessages());
    EXPECT_EQ(texts(b->messageList()), expected);
}

TEST_F(ConversationTest, OlderPagesLoadWithin200PixelsOfTheOldestEndOnceAtATime)
{
    for (int i = 1; i <= 60; ++i)
        putMessage(
            i % 2 ? alice->id() : bob->id(), i % 2 ? bob->id() : alice->id(), QStringLiteral("m%1").arg(i));
    auto b = openChat(*bob, alice->id());
    ASSERT_EQ(b->messageList().size(), 50);
    EXPECT_EQ(b->messageList().first().text(), QStringLiteral("m11"));
    EXPECT_EQ(b->firstServerId(), b->messageList().first().id());

    const auto olderPageRequests = [&] {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path.startsWith(QLatin1String("/get_messages/"))
                && request.query.hasQueryItem(QStringLiteral("last_id"));
        return count;
    };
    ChatScrollController &scroll = b->scrollController();
    scroll.setPosition(0, 5000);
    scroll.setPosition(4799, 5000); // 201 px away
    b->toggleSearch();
    scroll.setPosition(4900, 5000); // near, but the search is open
    b->toggleSearch();
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(olderPageRequests(), 0);

    scroll.setPosition(4800, 5000);
    EXPECT_TRUE(b->loadingMore());
    scroll.setPosition(4990, 5000); // while the page loads: no second one
    ASSERT_TRUE(waitFor([&] { return !b->loadingMore(); }));
    EXPECT_EQ(olderPageRequests(), 1);
    ASSERT_EQ(b->messageList().size(), 60);
    EXPECT_EQ(texts(b->messageList()).first(), QStringLiteral("m1"));
    EXPECT_EQ(texts(b->messageList()).at(10), QStringLiteral("m11"));

    // The oldest message is reached: the next page is empty and changes nothing.
    scroll.setPosition(5000, 5000);
    ASSERT_TRUE(waitFor([&] { return olderPageRequests() == 2 && !b->loadingMore(); }));
    EXPECT_EQ(b->messageList().size(), 60);
    // Nor is it asked for again on every scroll there.
    scroll.setPosition(4990, 5000);
    scroll.setPosition(5000, 5000);
    EXPECT_FALSE(b->loadingMore());
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(olderPageRequests(), 2);
}

TEST_F(ConversationTest, ADraftComesBackWhenTheChatOpensAgainWithoutTellingThePeerSomeoneTypes)
{
    {
        auto b = openChat(*bob, alice->id());
        type(*b, QStringLiteral("недописанное"));
        // Saved on the device, and the server's copy is through.
        ASSERT_TRUE(waitFor([&] {
            return bob->context->preferences().contains(
                DraftService::keyFor(DraftConversation { bob->id(), alice->id(), 0, 0 }));
        }));
        ASSERT_TRUE(waitForApiIdle(bob->api()));
    }
    server.clearReceivedFrames();
    auto b = openChat(*bob, alice->id());
    EXPECT_EQ(b->composer().plainText().trimmed(), QStringLiteral("недописанное"));
    ASSERT_TRUE(bob->flushSocket(server));
    for (const auto &[from, frame] : server.receivedFrames())
        EXPECT_NE(frame.value(QLatin1String("type")).toString(), QStringLiteral("typing"));

    // Sending it clears the draft.
    runTask(b->sendMessage());
    EXPECT_FALSE(bob->context->preferences().getString(
        DraftService::keyFor(DraftConversation { bob->id(), alice->id(), 0, 0, true })));
}

TEST_F(ConversationTest, AGroupChatSealsWithTheGroupKeyAndListsOnlyTheShownTopic)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("команда"), { bob->id() });
    const QByteArray key = GroupKeyWrapper::generateGroupKey();
    runTask(alice->groups().storeGroupKey(group, key));
    runTask(bob->groups().storeGroupKey(group, key));
    ChatProviderOptions options;
    options.groupId = group;
    auto a = openChat(*alice, 0, options);
    auto b = openChat(*bob, 0, options);

    type(*a, QStringLiteral("всем привет"));
    runTask(a->sendMessage());
    const QJsonObject onServer = TestMessages::of(server).all().last();
    EXPECT_EQ(onServer.value("group_id").toInteger(), group);
    EXPECT_TRUE(onServer.value("text").toString().startsWith(kGroupEnvelopeV1Prefix));
    EXPECT_TRUE(onServer.value("rich_text").toString().startsWith(kGroupEnvelopeV1Prefix));
    ASSERT_TRUE(waitFor([&] { return hasText(*b, QStringLiteral("всем привет")); }));
    EXPECT_TRUE(hasText(*a, QStringLiteral("всем привет")));
    EXPECT_EQ(a->messageList().size(), 1);

    // A message of a topic is stored but not listed in the whole group's chat.
    SendMessageRequest inTopic;
    inTopic.text = GroupE2eeManager::encryptWithGroupKey(QStringLiteral("в теме"), key);
    inTopic.groupId = group;
    inTopic.topicId = 7;
    runTask(alice->api().sendMessage(inTopic));
    ASSERT_TRUE(waitFor([&] { return bob->messages().loadConversation(0, group).size() == 2; }));
    EXPECT_EQ(texts(bob->messages().loadConversation(0, group)).last(), QStringLiteral("в теме"));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(texts(b->messageList()), QStringList { QStringLiteral("всем привет") });

    // Without the server, the stored copy shows the messages without a topic.
    b.reset();
    server.answerWithJson(QStringLiteral("/get_group_messages/<id>"), 500, QJsonObject {});
    auto cached = openChat(*bob, 0, options);
    EXPECT_EQ(texts(cached->messageList()), QStringList { QStringLiteral("всем привет") });
}

TEST_F(ConversationTest, EveryVoteReachesTheServerAndBothChatsTakeTheCountsFromItsPollUpdate)
{
    const qint64 id = putMessage(alice->id(), bob->id(), QStringLiteral("Опрос: Когда?"),
        { { "message_type", "poll" },
            { "poll_data",
                QJsonObject { { "question", "Когда?" },
                    { "options",
                        QJsonArray { QJsonObject { { "id", 0 }, { "text", "сегодня" } },
                            QJsonObject { { "id", 1 }, { "text", "завтра" } } } } } } })
                          .value("id")
                          .toInteger();
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    ASSERT_TRUE(findMessage(*b, id));
    EXPECT_EQ(PollTally(findMessage(*b, id)->json(), bob->id()).totalVotes(), 0);

    // The same option twice, then the other: each tap is a request, and the
    // server keeps one vote per voter.
    runTask(bob->api().votePoll(id, 0));
    runTask(bob->api().votePoll(id, 0));
    runTask(bob->api().votePoll(id, 1));
    EXPECT_EQ(server.requestCount(QStringLiteral("/vote_poll")), 3);
    ASSERT_TRUE(waitFor([&] {
        return PollTally(findMessage(*a, id)->json(), alice->id()).count(1).votes == 1
            && PollTally(findMessage(*b, id)->json(), bob->id()).count(1).mine;
    }));
    const PollTally seenByAlice(findMessage(*a, id)->json(), alice->id());
    EXPECT_EQ(seenByAlice.totalVotes(), 1);
    EXPECT_EQ(seenByAlice.count(0).votes, 0);
    EXPECT_FALSE(seenByAlice.count(1).mine);
    EXPECT_EQ(seenByAlice.percentText(1), QStringLiteral("100%"));

    // The applied counts are stored, so the next open shows them too.
    auto reopened = openChat(*alice, bob->id());
    EXPECT_EQ(PollTally(findMessage(*reopened, id)->json(), alice->id()).count(1).votes, 1);

    // A vote for an option the poll does not have is refused and only logged.
    LogCapture log;
    runTask(bob->api().votePoll(id, 9));
    EXPECT_TRUE(log.contains(QStringLiteral("ApiClient: Vote error: ")));
}

TEST_F(ConversationTest, ABurnedMessageLeavesTheListTheBoxAndTheServerAndOnlyItsRecipientBurnsIt)
{
    const qint64 secret
        = putMessage(alice->id(), bob->id(), QStringLiteral("один раз"), { { "is_one_time", true } })
              .value("id")
              .toInteger();
    const qint64 plain
        = putMessage(alice->id(), bob->id(), QStringLiteral("обычное")).value("id").toInteger();
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    ASSERT_TRUE(findMessage(*b, secret));
    ASSERT_EQ(bob->messages().loadConversation(alice->id(), std::nullopt).size(), 2);

    // Refused burns: the sender's own, and a message that is not one-time.
    // Each is logged; a refused burn still drops the local copy.
    LogCapture log;
    runTask(a->burnMessage(secret));
    EXPECT_FALSE(findMessage(*a, secret));
    EXPECT_TRUE(log.contains(QStringLiteral("ApiClient: Burn error: ")));
    runTask(bob->api().burnMessage(plain));
    EXPECT_EQ(log.lines().filter(QStringLiteral("ApiClient: Burn error: ")).size(), 2);
    EXPECT_TRUE(TestMessages::of(server).find(secret));
    EXPECT_TRUE(TestMessages::of(server).find(plain));

    // The recipient's burn: gone from the list and the box at once, and from
    // the server's pages, so the refresh and the next open do not bring it back.
    runTask(b->burnMessage(secret));
    EXPECT_FALSE(findMessage(*b, secret));
    EXPECT_EQ(texts(bob->messages().loadConversation(alice->id(), std::nullopt)),
        QStringList { QStringLiteral("обычное") });
    EXPECT_FALSE(TestMessages::of(server).find(secret));
    runTask(b->refreshMessages());
    EXPECT_FALSE(findMessage(*b, secret));
    ASSERT_TRUE(findMessage(*b, plain));
    auto reopened = openChat(*bob, alice->id());
    EXPECT_FALSE(findMessage(*reopened, secret));
}

} // namespace
