// The state holder's own rules: the search filter, the export for the
// assistant, typing, delayed edits, live messages and changing the conversation.
#include "conversation/conversation_fixture.h"
#include "conversation/message_records.h"
#include "support/api_idle.h"

#include <QJsonArray>

namespace {

// The type is inserted last, so it replaces any "type" the fields already hold; a stored message's
// JSON can be passed in as it is.
QJsonObject frame(const char *type, QJsonObject fields)
{
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return fields;
}

// Filters the server's log by sending user and frame type and keeps the order of arrival. The log
// grows through a test, so a count taken here covers everything since clearReceivedFrames() or the
// start.
QList<QJsonObject> framesFrom(const TestServer &server, qint64 user, const QString &type)
{
    QList<QJsonObject> out;
    for (const auto &[from, f] : server.receivedFrames()) {
        if (from == user && f.value(QLatin1String("type")).toString() == type)
            out.append(f);
    }
    return out;
}

// Alice lives on a fake clock: her delays pass when a test calls advance(), while traffic with the
// test server still has to be awaited with waitFor(). Many tests therefore need both, in the right
// order.
class ChatProviderTest : public ConversationTest
{
protected:
    // A chat whose list holds exactly these messages (the server has none).
    std::unique_ptr<ChatProvider> chatWith(QList<ChatMessage> messages, ChatProviderOptions options = {})
    {
        auto chat = openChat(*alice, bob->id(), options);
        chat->mergeMessages(std::move(messages));
        return chat;
    }

    // gtest runs the constructor before SetUp(), so the flag is already in place when the fixture
    // does its work there.
    ChatProviderTest() { aliceOnFakeClock = true; }

    // The clock's waiters wake through queued signals: let them run.
    void advance(qint64 ms)
    {
        clock->advance(ms);
        // A handler that runs in one pass can queue the next event, so a single pass could stop
        // halfway through a chain of wake-ups.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // Lets every wait on the fake clock end before the clock goes.
        advance(60000);
        ConversationTest::TearDown();
    }
};

TEST_F(ChatProviderTest, TheSearchShowsMessagesContainingTheLowerCasedQuery)
{
    // Message 4 has an id and no text: it shows while nothing is filtered and drops out as soon as
    // an open search has a query.
    auto chat = chatWith({ message(1, QStringLiteral("Привет, Мир")), message(2, QStringLiteral("мирный")),
        message(3, QStringLiteral("другое")), ChatMessage(QJsonObject { { "id", 4 } }) });
    struct Case
    {
        const char *name;
        bool open;
        QString query;
        QList<qint64> visible;
    };
    // The first row sets a query while the search is closed, to show that the query alone filters
    // nothing. In the "not trimmed" row the leading space counts: "Привет, Мир" has a space before
    // the word, "мирный" does not, so message 2 falls out.
    const Case cases[] = {
        { "closed: everything", false, QStringLiteral("мир"), { 1, 2, 3, 4 } },
        { "open without a query: everything", true, QString(), { 1, 2, 3, 4 } },
        { "any case", true, QStringLiteral("МИР"), { 1, 2 } },
        { "not trimmed", true, QStringLiteral(" мир"), { 1 } },
        { "nothing found", true, QStringLiteral("кот"), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // toggleSearch() flips the state, so it is called only when the row wants the other one.
        // The search opens at the second row and stays open through the rest.
        if (chat->searching() != c.open)
            chat->toggleSearch();
        chat->setSearchQuery(c.query);
        EXPECT_EQ(ids(chat->visibleMessages()), c.visible);
    }
    // Closing forgets the query.
    chat->toggleSearch();
    // The last row left the search open, so the toggle above is the one that closes it.
    EXPECT_FALSE(chat->searching());
    EXPECT_TRUE(chat->searchQuery().isEmpty());

    // A message hidden by the search cannot be scrolled to.
    chat->toggleSearch();
    chat->setSearchQuery(QStringLiteral("мир"));
    QSignalSpy scrolls(&chat->scrollController(), &ChatScrollController::scrollToIndexRequested);
    chat->scrollToMessage(3);
    EXPECT_TRUE(scrolls.isEmpty());
    chat->scrollToMessage(1);
    ASSERT_EQ(scrolls.size(), 1);
    // The index counts visible messages only. The query leaves 1 and 2, so n = 2, message 1 has i
    // = 0, and the result is 2 - 1 - 0 = 1; counted over all four messages it would be 3.
    EXPECT_EQ(scrolls.first().at(0).toInt(), 1); // newest first: index n - 1 - i
    EXPECT_EQ(scrolls.first().at(1).toInt(), 400);
}

TEST_F(ChatProviderTest, TheExportForTheAssistantHasTheLast50TextsWithoutCallLogs)
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= 60; ++i) {
        // Odd numbers are Alice's, even ones Bob's, yet all start out with Bob's name. "Я" in the
        // export can then come only from comparing sender_id with the user.
        QJsonObject fields { { "sender_id", i % 2 ? alice->id() : bob->id() }, { "sender_name", "Боб" } };
        if (i == 55)
            fields.insert("message_type", "call_log");
        if (i == 57)
            fields.remove("sender_name");
        // The spaces around each text must be gone from the export, and number 56, which is
        // nothing but spaces, must give no line at all.
        messages.append(
            message(i, i == 56 ? QStringLiteral("  ") : QStringLiteral(" текст %1 ").arg(i), fields));
    }
    auto chat = chatWith(messages);
    const QStringList lines = chat->exportText().split(QLatin1Char('\n'));
    // The cut to 50 comes before the filtering: 11..60 is 50 messages, less 55 and 56 makes 48.
    // Filtering first would leave 58 messages, and the last 50 of those would begin at text 9.
    ASSERT_EQ(lines.size(), 48); // 11..60 without the call log and the empty text
    EXPECT_EQ(lines.first(), QStringLiteral("Я: текст 11"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Боб: текст 12"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Я: текст 57"))); // own messages ignore the name
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("текст 55")));
    EXPECT_EQ(lines.last(), QStringLiteral("Боб: текст 60"));

    auto other = chatWith({ message(1, QStringLiteral("без имени"), { { "sender_id", bob->id() } }) });
    // With no sender_name on the other side's message, the line falls back to a general word for
    // the other person.
    EXPECT_EQ(other->exportText(), QStringLiteral("Собеседник: без имени"));
}

TEST_F(ChatProviderTest, PeerTypingClearsThreeSecondsAfterTheLastTypingFrame)
{
    auto chat = chatWith({});
    const auto typing = [&](bool on, qint64 from) {
        deliver(*alice,
            frame("typing", { { "sender_id", from }, { "receiver_id", alice->id() }, { "is_typing", on } }));
    };
    typing(true, bob->id());
    EXPECT_TRUE(chat->peerTyping());
    advance(2000);
    typing(true, bob->id()); // starts the 3 s again
    // 2000 + 2999 = 4999 ms after the first frame, but only 2999 after the second. If the first
    // frame's wait still counted, the flag would have dropped at 3000.
    advance(2999);
    EXPECT_TRUE(chat->peerTyping());
    advance(1);
    EXPECT_FALSE(chat->peerTyping());

    typing(true, bob->id());
    typing(false, bob->id()); // at once
    EXPECT_FALSE(chat->peerTyping());
    // Lets the waits begun above run out, so that none of them can touch the next check.
    advance(3000);

    TestClient carol(server, QStringLiteral("carol"));
    // The frame is addressed to Alice just like Bob's, so only its sender_id can make the chat
    // ignore it.
    typing(true, carol.id()); // someone else
    EXPECT_FALSE(chat->peerTyping());
}

TEST_F(ChatProviderTest, AnIncomingEditIsOpenedAndAppliedAfter100Milliseconds)
{
    auto chat = chatWith({ message(
        5, QStringLiteral("было"), { { "sender_id", bob->id() }, { "receiver_id", alice->id() } }) });
    // Sealed by Bob for Alice's key, so the chat has to decrypt the new text before it can show
    // it.
    const QString sealed = runTask(bob->e2ee().encryptForPeer(QStringLiteral("стало"), alice->publicKey));
    // Other waits may already have been requested on this clock, so the test looks for growth, not
    // for a fixed count. Advancing before the edit's own wait exists would use up the time too
    // early, and the 100 ms would begin only afterwards.
    const qsizetype waitsBefore = clock->requested.size();
    deliver(*alice, frame("edit_message", { { "message_id", 5 }, { "new_text", sealed } }));
    // Opened, and now waiting.
    ASSERT_TRUE(waitFor([&] { return clock->requested.size() > waitsBefore; }));
    EXPECT_EQ(clock->requested.last(), 100);
    EXPECT_EQ(chat->messageList().first().text(), QStringLiteral("было"));
    advance(99);
    EXPECT_EQ(chat->messageList().first().text(), QStringLiteral("было"));
    advance(1);
    // The clock only ends the delay; the rest of the work may need more turns of the event loop,
    // hence waitFor() and not a direct check.
    ASSERT_TRUE(waitFor([&] { return chat->messageList().first().text() == QStringLiteral("стало"); }));
    EXPECT_TRUE(chat->messageList().first().isEdited());
    // The edit has to reach the local box as well as the list, or the old text would come back
    // when the conversation is next loaded from there.
    EXPECT_EQ(texts(alice->messages().loadConversation(bob->id(), std::nullopt)),
        QStringList { QStringLiteral("стало") });

    // An edit of a message that is not listed changes nothing, also not in the box.
    deliver(*alice, frame("edit_message", { { "message_id", 6 }, { "new_text", "x" } }));
    // The same delay that the listed edit needed: an edit wrongly accepted would have had its time
    // to show.
    advance(100);
    EXPECT_EQ(alice->messages().loadConversation(bob->id(), std::nullopt).size(), 1);
}

TEST_F(ChatProviderTest, TheComposerSendsTypingOnlyWhenItTurnsEmptyOrNotAndNeverToOneself)
{
    auto chat = chatWith({});
    type(*chat, QStringLiteral("a"));
    type(*chat, QStringLiteral("b"));
    chat->composer().clear();
    // Three changes give two frames: "a" makes the composer non-empty (true), "b" leaves it
    // non-empty (no frame), and clear() empties it (false).
    ASSERT_TRUE(
        waitFor([&] { return framesFrom(server, alice->id(), QStringLiteral("typing")).size() == 2; }));
    const QList<QJsonObject> frames = framesFrom(server, alice->id(), QStringLiteral("typing"));
    EXPECT_EQ(frames.at(0).value("is_typing"), QJsonValue(true));
    EXPECT_EQ(frames.at(0).value("receiver_id").toInteger(), bob->id());
    EXPECT_EQ(frames.at(1).value("is_typing"), QJsonValue(false));

    // Drops the two frames from the chat with Bob, so the check below sees only what the chat with
    // oneself sends.
    server.clearReceivedFrames();
    auto self = openChat(*alice, alice->id());
    type(*self, QStringLiteral("заметка"));
    self->sendTyping(true);
    // The next line checks that something is absent, which means little until the server has
    // received whatever Alice's socket sent.
    ASSERT_TRUE(alice->flushSocket(server));
    EXPECT_TRUE(framesFrom(server, alice->id(), QStringLiteral("typing")).isEmpty());
}

TEST_F(ChatProviderTest, ALiveMessageIsListedOnceAndOnlyOthersMessagesAreAcknowledged)
{
    auto chat = chatWith({});
    QSignalSpy changed(chat.get(), &ChatProvider::changed);
    const QJsonObject fromBob = putMessage(bob->id(), alice->id(), QStringLiteral("раз"));
    const QJsonObject mine = putMessage(alice->id(), bob->id(), QStringLiteral("два"));
    deliver(*alice, frame("message", fromBob));
    deliver(*alice, frame("message", mine));
    ASSERT_TRUE(waitFor([&] { return chat->messageList().size() == 2; }));
    ASSERT_EQ(texts(chat->messageList()), (QStringList { QStringLiteral("раз"), QStringLiteral("два") }));
    ASSERT_TRUE(
        waitFor([&] { return !framesFrom(server, alice->id(), QStringLiteral("delivered_ack")).isEmpty(); }));

    // A presence frame after a frame shows when the chat is through with it;
    // what the presence frame alone changes is counted first, behind a frame
    // no chat takes.
    changed.clear();
    ASSERT_TRUE(deliverAndSettle(*alice, *chat, frame("nobody_takes_this", {})));
    // The baseline: how many notifications the presence frame causes by itself. An equal count
    // after the repeated message means that the repeat added none.
    const qsizetype presenceChanges = changed.size();
    changed.clear();
    ASSERT_TRUE(deliverAndSettle(*alice, *chat, frame("message", fromBob))); // already listed
    // A second acknowledgement, if one were sent, has to arrive before the frames are counted.
    ASSERT_TRUE(alice->flushSocket(server));
    EXPECT_EQ(chat->messageList().size(), 2);
    EXPECT_EQ(changed.size(), presenceChanges);
    const QList<QJsonObject> acks = framesFrom(server, alice->id(), QStringLiteral("delivered_ack"));
    // Three message frames were delivered, Bob's twice and Alice's own once, and only the first of
    // Bob's is answered.
    ASSERT_EQ(acks.size(), 1);
    EXPECT_EQ(acks.first().value("message_id"), fromBob.value("id"));
    // The acknowledgement runs against the message: Alice, who received it, is the sender, and Bob
    // is the receiver.
    EXPECT_EQ(acks.first().value("sender_id").toInteger(), alice->id());
    EXPECT_EQ(acks.first().value("receiver_id").toInteger(), bob->id());
}

TEST_F(ChatProviderTest, FramesForMessagesThatAreNotListedChangeNothingButADeleteStillEmptiesTheBox)
{
    auto chat = chatWith({ message(
        1, QStringLiteral("есть"), { { "sender_id", alice->id() }, { "receiver_id", bob->id() } }) });
    // Saved after the chat was opened and straight into the box, so message 2 is stored but not
    // listed.
    alice->messages().save(message(
        2, QStringLiteral("только в ящике"), { { "sender_id", bob->id() }, { "receiver_id", alice->id() } }));
    QSignalSpy changed(chat.get(), &ChatProvider::changed);
    for (const char *type : { "delivered", "pin_message", "reaction", "poll_update" })
        deliver(
            *alice, frame(type, { { "message_id", 2 }, { "sender_id", bob->id() }, { "is_pinned", true } }));
    EXPECT_TRUE(changed.isEmpty());
    // Message 1 was only merged into the list, so the box holds message 2 alone. first() here and
    // isEmpty() below both speak of that one.
    EXPECT_EQ(alice->messages().loadConversation(bob->id(), std::nullopt).first().isPinned(), false);

    deliver(*alice, frame("delete_message", { { "message_id", 2 } }));
    EXPECT_TRUE(alice->messages().loadConversation(bob->id(), std::nullopt).isEmpty());

    // "read" marks only the listed copies of the user's own messages.
    deliver(*alice, frame("read", { { "sender_id", alice->id() }, { "receiver_id", bob->id() } }));
    // The frame names the direction of the messages that were read, Alice to Bob, and message 1
    // has that direction.
    EXPECT_TRUE(chat->messageList().first().isRead());
}

TEST_F(ChatProviderTest, TheChatWithOneselfOrTheAssistantReadsNoProfile)
{
    auto self = openChat(*alice, alice->id());
    auto assistant = openChat(*alice, ChatProvider::systemAccountId);
    EXPECT_EQ(server.requestCount(QStringLiteral("/profile/%1").arg(alice->id())), 0);
    // The id is written out by hand. Change it together with systemAccountId, or the count would
    // be 0 whatever the chat does.
    EXPECT_EQ(server.requestCount(QStringLiteral("/profile/777")), 0);
    EXPECT_FALSE(self->peerPublicKey());
    EXPECT_FALSE(assistant->peerPublicKey());

    // Texts to either go as typed.
    type(*self, QStringLiteral("себе"));
    runTask(self->sendMessage());
    // Without a peer key there is nothing to encrypt for, so the server must hold the very text
    // that was typed.
    EXPECT_EQ(TestMessages::of(server).all().last().value("text").toString(), QStringLiteral("себе"));
}

TEST_F(ChatProviderTest, TheProfileSetsTheFlagsOnlyTrueBlocksAndABotMayBeOne)
{
    // The profile is filled in before the chat opens, because opening is when it is read. The
    // number 1 is enough for is_bot, but a block needs a JSON true: is_blocked_by_me is 1 and
    // stays off, is_blocked_by_them is true and counts.
    server.accounts().find(bob->id())->profile.insert("is_bot", 1);
    server.accounts().find(bob->id())->profile.insert("is_blocked_by_me", 1);
    server.accounts().find(bob->id())->profile.insert("is_blocked_by_them", true);
    auto chat = openChat(*alice, bob->id());
    EXPECT_TRUE(chat->peerIsBot());
    EXPECT_FALSE(chat->blockedByMe());
    EXPECT_TRUE(chat->blockedByThem());
}

TEST_F(ChatProviderTest, AnotherConversationIsLoadedAfreshAndLeavingOneShowsNothing)
{
    TestClient carol(server, QStringLiteral("carol"));
    putMessage(bob->id(), alice->id(), QStringLiteral("от Боба"));
    putMessage(carol.id(), alice->id(), QStringLiteral("от Кэрол"));
    auto chat = openChat(*alice, bob->id());
    const auto show = [&](qint64 peer) {
        QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
        ChatTab tab;
        tab.peerId = peer;
        tab.title = QStringLiteral("чат %1").arg(peer);
        chat->showConversation(tab);
        // wait() notices only a signal that comes after it is called, so this relies on the reload
        // finishing later through the event loop and not inside showConversation().
        EXPECT_TRUE(loaded.wait(5000));
    };
    show(carol.id());
    EXPECT_EQ(chat->peerId(), carol.id());
    EXPECT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("от Кэрол") });
    // The key must change with the peer; one kept from the previous conversation would seal texts
    // for the wrong person.
    EXPECT_EQ(chat->peerPublicKey(), std::optional<QByteArray>(carol.publicKey));
    show(bob->id());
    EXPECT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("от Боба") });
    EXPECT_EQ(chat->peerPublicKey(), std::optional<QByteArray>(bob->publicKey));

    chat->leaveConversation();
    EXPECT_TRUE(chat->messageList().isEmpty());
    EXPECT_EQ(chat->peerPublicKey(), std::nullopt);
}

TEST_F(ChatProviderTest, ASecondReloadLeavesOneSubscription)
{
    auto chat = openChat(*alice, bob->id());
    // openChat() has loaded the chat once already, so this is the second load. If it added a
    // subscription beside the first, each frame would be handled twice.
    runTask(chat->reload());
    const QJsonObject fromBob = putMessage(bob->id(), alice->id(), QStringLiteral("одно"));
    server.sendToUser(alice->id(), frame("message", fromBob));
    ASSERT_TRUE(waitFor([&] { return chat->messageList().size() == 1; }));
    ASSERT_TRUE(waitFor(
        [&] { return framesFrom(server, alice->id(), QStringLiteral("delivered_ack")).size() == 1; }));
    // The list could not reveal a double subscription, since a message is listed once anyway. The
    // acknowledgements can, but only after requests and socket have come to rest and a second one
    // has had its chance to arrive.
    ASSERT_TRUE(waitForApiIdle(alice->api()) && alice->flushSocket(server));
    EXPECT_EQ(framesFrom(server, alice->id(), QStringLiteral("delivered_ack")).size(), 1);
}

TEST_F(ChatProviderTest, AMessageThatCameWhileThePageWasOnItsWayStaysListed)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("на странице"));
    server.hold(QStringLiteral("/get_messages/<id>"), "GET");
    // Built directly because the test must act before loading ends. The constructor starts the
    // load by itself, as the held request below shows.
    auto chat = std::make_unique<ChatProvider>(*alice->context, false, alice->id(), bob->id());
    QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));

    // Stored after the server read the page: only its frame brings it.
    const ChatMessage later = message(1000, QStringLiteral("пришло живым"),
        { { "sender_id", bob->id() }, { "receiver_id", alice->id() },
            { "time", "2026-01-01T10:00:01.000Z" } });
    server.sendToUser(alice->id(), frame("message", later.json()));
    ASSERT_TRUE(waitFor([&] { return texts(chat->messageList()).contains(QStringLiteral("пришло живым")); }));

    server.releaseHeld();
    ASSERT_TRUE(loaded.wait(10000));
    // The page is merged into the list and does not replace it; replacing would lose the live
    // message, which the page does not contain.
    EXPECT_EQ(texts(chat->messageList()),
        (QStringList { QStringLiteral("на странице"), QStringLiteral("пришло живым") }));
}

TEST_F(ChatProviderTest, AfterDisposeNobodyIsNotified)
{
    auto chat = openChat(*alice, bob->id());
    QSignalSpy changed(chat.get(), &ChatProvider::changed);
    chat->dispose();
    // Three sources of change are tried after dispose(): a direct call, a status frame and a new
    // message.
    chat->setBusy(true);
    deliver(*alice, frame("status", { { "user_id", bob->id() }, { "is_online", true } }));
    const QJsonObject fromBob = putMessage(bob->id(), alice->id(), QStringLiteral("поздно"));
    server.sendToUser(alice->id(), frame("message", fromBob));
    // A frame sent after it, seen by another subscriber: the message has come in too.
    QObject other;
    bool markerSeen = false;
    alice->socket().frames().subscribe(&other).onOthers([&markerSeen](const QJsonObject &f) {
        markerSeen = markerSeen || f.value(QLatin1String("type")) == QLatin1String("test_marker");
    });
    ASSERT_TRUE(alice->connect());
    server.sendToUser(alice->id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("test_marker") } });
    ASSERT_TRUE(waitFor([&] { return markerSeen; }));
    // These checks count only now that the marker has arrived: frames come in order, so the
    // message sent before it has been through the socket too.
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(chat->messageList().isEmpty());
}

} // namespace
