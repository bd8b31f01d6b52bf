// What the conversation does when things go wrong: failed sends and loads,
// frames of other chats, unknown keys and conversations that change while
// work for the previous one is still under way.
#include "conversation/conversation_fixture.h"

#include "conversation/chat_error.h"
#include "core/store/draft_service.h"
#include "core/store/message_store_service.h"
#include "core/store/offline_queue_service.h"
#include "db/qelt.h"
#include "platform/preferences.h"
#include "security/envelope_prefixes.h"
#include "support/api_idle.h"
#include "support/server_round_trip.h"

#include <limits>

namespace {

// The type goes in last and replaces a "type" that the fields may already hold.
QJsonObject frame(const char *type, QJsonObject fields)
{
    fields.insert(QStringLiteral("type"), QLatin1String(type));
    return fields;
}

// Gives the first local copy or null. The pointer leads into the chat's own list, so the tests
// look it up again after each step that can change that list.
const ChatMessage *localCopy(const ChatProvider &chat)
{
    for (const ChatMessage &message : chat.messageList()) {
        if (message.isLocal())
            return &message;
    }
    return nullptr;
}

// Holds what putMessage() stored as well as what arrived by "/send_message", but not a post
// answered with an error status. Sizes and the choice of first() or last() in the tests depend on
// this.
QList<QJsonObject> posted(TestServer &server)
{
    return TestMessages::of(server).all();
}

ChatTab tabOf(qint64 peer, const QString &title)
{
    ChatTab tab;
    tab.peerId = peer;
    tab.title = title;
    return tab;
}

using ChatFailureTest = ConversationTest;

TEST_F(ChatFailureTest, AFailedSendKeepsItsTextForTheOfflineQueueAndARefreshKeepsTheCopy)
{
    auto chat = openChat(*alice, bob->id());
    // The final 1 limits the failure to one request, so the queue's later attempt reaches the
    // server without clearing anything.
    server.answerWithJson(QStringLiteral("/send_message"), 500, QJsonObject { { "error", "down" } }, 1);
    type(*chat, QStringLiteral("не пропади"));
    runTask(chat->sendMessage());

    ASSERT_NE(localCopy(*chat), nullptr);
    EXPECT_EQ(localCopy(*chat)->status(), QStringLiteral("error"));
    // The id is copied out because the copy itself leaves the list further down.
    const qint64 localId = *localCopy(*chat)->id();
    // In the box under its local key, with what the queue needs to send it.
    const QList<ChatMessage> queued = alice->messages().pendingMessages();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().id(), localId);
    EXPECT_EQ(queued.first().text(), QStringLiteral("не пропади"));
    EXPECT_EQ(queued.first().receiverId(), bob->id());
    EXPECT_EQ(queued.first().status(), QStringLiteral("error"));

    // A refresh (here: after B's message arrives) does not drop the copy.
    putMessage(bob->id(), alice->id(), QStringLiteral("ответ"));
    runTask(chat->refreshMessages());
    EXPECT_EQ(
        texts(chat->messageList()), (QStringList { QStringLiteral("ответ"), QStringLiteral("не пропади") }));

    // The queue sends it, sealed; the copy leaves the list and the server's
    // copy takes its place.
    runTask(alice->queue().sync());
    // The two are Bob's message, put there directly, and the queue's resend. The refused first
    // attempt left no record.
    ASSERT_EQ(posted(server).size(), 2);
    EXPECT_TRUE(posted(server).last().value("text").toString().startsWith(kPeerEnvelopeV1Prefix));
    EXPECT_EQ(localCopy(*chat), nullptr);
    runTask(chat->refreshMessages());
    EXPECT_EQ(
        texts(chat->messageList()), (QStringList { QStringLiteral("ответ"), QStringLiteral("не пропади") }));
    EXPECT_EQ(localCopy(*chat), nullptr);

    // Reopened later, the chat shows a copy still waiting in the box.
    server.answerWithJson(QStringLiteral("/send_message"), 500, QJsonObject {}, 1);
    type(*chat, QStringLiteral("ещё раз"));
    runTask(chat->sendMessage());
    // The first chat is destroyed before the second opens, so the copy shown next can come only
    // from the box and not from a list in memory.
    chat.reset();
    auto again = openChat(*alice, bob->id());
    ASSERT_NE(localCopy(*again), nullptr);
    EXPECT_EQ(localCopy(*again)->text(), QStringLiteral("ещё раз"));
    EXPECT_EQ(texts(again->messageList()).last(), QStringLiteral("ещё раз"));
}

TEST_F(ChatFailureTest, AFailedHistoryLoadKeepsTheStoredCopyAndSaysSo)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("первое"));
    putMessage(alice->id(), bob->id(), QStringLiteral("второе"));
    openChat(*alice, bob->id()).reset(); // now in the box

    // No limit is given here, so the history load, the paging and the resync below all meet the
    // same error.
    server.answerWithJson(QStringLiteral("/get_messages/<id>"), 500, QJsonObject { { "error", "down" } });
    // Built by hand and not with openChat(), so that the spies are in place before the first load
    // can end.
    auto chat = std::make_unique<ChatProvider>(*alice->context, false, alice->id(), bob->id());
    QSignalSpy failed(chat.get(), &ChatProvider::historyLoadFailed);
    QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(
        texts(chat->messageList()), (QStringList { QStringLiteral("первое"), QStringLiteral("второе") }));

    // Paging and the resync keep it too.
    chat->scrollController().setPosition(1000, 1000);
    // Waiting for loadingMore() to end as well keeps the page load apart from the resync, so the
    // third failure counted below belongs to the resync.
    ASSERT_TRUE(waitFor([&] { return failed.size() == 2 && !chat->loadingMore(); }));
    runTask(chat->resyncAfterReconnect());
    EXPECT_EQ(failed.size(), 3);
    EXPECT_EQ(chat->messageList().size(), 2);
}

TEST_F(ChatFailureTest, LocalCopiesAreStampedInUtc)
{
    auto chat = openChat(*alice, bob->id());
    // The answer must not come: it would replace the local copy whose time is read here. For the
    // same reason the send is started without waiting for it.
    server.stall(QStringLiteral("/send_message"));
    type(*chat, QStringLiteral("когда?"));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    chat->sendMessage();
    ASSERT_TRUE(waitFor([&] { return localCopy(*chat) != nullptr; }));
    const QString time = localCopy(*chat)->time();
    EXPECT_TRUE(time.endsWith(QLatin1Char('Z'))) << time.toStdString();
    const QDateTime stamped = QDateTime::fromString(time, Qt::ISODateWithMs);
    EXPECT_EQ(stamped.timeSpec(), Qt::UTC);
    // The bound catches local time that merely carries a Z. On a machine at UTC+3 such a stamp
    // would be 10,800,000 ms off, far above the 5000 allowed.
    EXPECT_LE(qAbs(stamped.msecsTo(before)), 5000);
}

TEST_F(ChatFailureTest, AOneToOneChatTakesOnlyFramesBetweenItsTwoUsers)
{
    TestClient carol(server, QStringLiteral("carol"));
    const qint64 me = alice->id();
    const qint64 peer = bob->id();
    const qint64 other = carol.id();
    struct Case
    {
        const char *name;
        qint64 chatPeer;
        qint64 sender;
        qint64 receiver;
        QJsonValue groupId;
        bool listed;
    };
    // Sender and receiver must be the two parties in either direction, and a group number rules
    // the frame out even when they fit, as with group 5. In the chat with oneself both parties are
    // the same user, so a frame to or from Bob is not part of it.
    const Case cases[] = {
        { "from the peer", peer, peer, me, QJsonValue(), true },
        { "to the peer", peer, me, peer, QJsonValue::Null, true },
        { "from the peer in a group", peer, peer, me, 5, false },
        { "from the peer in group 0", peer, peer, 0, 0, false },
        { "from the peer to someone else", peer, peer, other, QJsonValue(), false },
        { "from someone else", peer, other, me, QJsonValue(), false },
        { "to oneself, in the chat with oneself", me, me, me, QJsonValue(), true },
        { "to the peer, in the chat with oneself", me, me, peer, QJsonValue(), false },
        { "from the peer, in the chat with oneself", me, peer, me, QJsonValue(), false },
    };
    // The id grows from case to case because all cases share one client and its box. A repeated id
    // could be taken for a message that is already known.
    qint64 nextId = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto chat = openChat(*alice, c.chatPeer);
        QJsonObject message {
            { "id", nextId++ },
            { "sender_id", c.sender },
            { "receiver_id", c.receiver },
            { "text", "кадр" },
            { "message_type", "text" },
        };
        if (c.groupId.isUndefined())
            message.remove(QStringLiteral("group_id"));
        else
            message.insert(QStringLiteral("group_id"), c.groupId);
        // The frame must have been handled before the count, or the cases that expect 0 would pass
        // merely by looking too early. The server stores none of these messages, so each chat
        // opens empty and the count is 0 or 1.
        ASSERT_TRUE(deliverAndSettle(*alice, *chat, frame("message", message)));
        EXPECT_EQ(chat->messageList().size(), c.listed ? 1 : 0);
    }
}

TEST_F(ChatFailureTest, PresenceAndClearingApplyOnlyWhenTheyNameThePeer)
{
    TestClient carol(server, QStringLiteral("carol"));
    putMessage(bob->id(), alice->id(), QStringLiteral("останется в ящике"));
    auto chat = openChat(*alice, bob->id());

    deliver(*alice, frame("status", { { "user_id", carol.id() }, { "is_online", true } }));
    // A status without a user names nobody and must not be taken for the peer's.
    deliver(*alice, frame("status", { { "is_online", true } }));
    EXPECT_FALSE(chat->peerOnline());
    deliver(*alice, frame("status", { { "user_id", bob->id() }, { "is_online", true } }));
    EXPECT_TRUE(chat->peerOnline());

    deliver(*alice, frame("delete_message", { { "all_with_user_id", carol.id() } }));
    EXPECT_EQ(chat->messageList().size(), 1);
    deliver(*alice, frame("delete_message", { { "all_with_user_id", bob->id() } }));
    EXPECT_TRUE(chat->messageList().isEmpty());
    // The frame clears the list of the open chat; the record in the box outlives it.
    EXPECT_EQ(alice->messages().loadConversation(bob->id(), std::nullopt).size(), 1);
}

TEST_F(ChatFailureTest, OnlyThePeersOwnProfileNamesTheKeyOfTheChat)
{
    // Dave has published no key: his chat goes in clear.
    TestClient dave(server, QStringLiteral("dave"), false);
    auto chat = openChat(*alice, dave.id());
    ASSERT_FALSE(chat->peerPublicKey());

    // A message from someone else (Bob) must not make Bob's key Dave's.
    QJsonObject fromBob = putMessage(bob->id(), alice->id(), QStringLiteral("чужое"));
    // Called directly and not through a frame, so no check of the frame's parties comes before it.
    // The key step itself has to see that the sender is not the peer.
    runTask(chat->prepareIncoming(ChatMessage(fromBob)));
    EXPECT_FALSE(chat->peerPublicKey());

    type(*chat, QStringLiteral("Дэйву"));
    runTask(chat->sendMessage());
    // last() is needed because Bob's message is also among the server's records. Sending in clear
    // is right here: Dave's profile was read and holds no key, which is different from a profile
    // that could not be read.
    EXPECT_EQ(posted(server).last().value("text").toString(), QStringLiteral("Дэйву"));
}

TEST_F(ChatFailureTest, AReloadWhoseProfileReadFailsKeepsTheKnownKey)
{
    auto chat = openChat(*alice, bob->id());
    ASSERT_TRUE(chat->peerPublicKey());
    // The failure is not limited to one request, so neither the reload nor the send after it can
    // fetch the key again. A sealed text can then come only from the key the chat already had.
    server.answerWithJson(QStringLiteral("/profile/%1").arg(bob->id()), 500, QJsonObject {});
    runTask(chat->reload());
    EXPECT_EQ(chat->peerPublicKey(), std::optional<QByteArray>(bob->publicKey));
    type(*chat, QStringLiteral("всё ещё тайна"));
    runTask(chat->sendMessage());
    EXPECT_TRUE(posted(server).last().value("text").toString().startsWith(kPeerEnvelopeV1Prefix));
}

TEST_F(ChatFailureTest, AFailedProfileReadIsNoLicenceToSendInClear)
{
    server.answerWithJson(QStringLiteral("/profile/%1").arg(bob->id()), 500, QJsonObject {});
    auto chat = openChat(*alice, bob->id());
    type(*chat, QStringLiteral("тайна"));
    // With the profile unread, the chat cannot tell a peer without a key from one whose key it has
    // not seen. It throws before anything is posted or listed and leaves the text in the composer,
    // so the second sendMessage() below needs no retyping.
    EXPECT_THROW(runTask(chat->sendMessage()), ChatError);
    EXPECT_TRUE(posted(server).isEmpty());
    EXPECT_EQ(chat->composer().plainText().trimmed(), QStringLiteral("тайна"));
    EXPECT_TRUE(chat->messageList().isEmpty());

    // Once the profile can be read again, the send reads it and seals.
    server.clearControls();
    runTask(chat->sendMessage());
    ASSERT_EQ(posted(server).size(), 1);
    EXPECT_TRUE(posted(server).first().value("text").toString().startsWith(kPeerEnvelopeV1Prefix));
}

TEST_F(ChatFailureTest, ASendDuringTheKeyStepWaitsForIt)
{
    // One second instead of the usual time-out, so that the stalled profile read ends within the
    // test.
    alice->api().setTimeouts(1000, 1000);
    server.stall(QStringLiteral("/profile/%1").arg(bob->id()));
    ChatProvider chat(*alice->context, false, alice->id(), bob->id());
    QSignalSpy loaded(&chat, &ChatProvider::reloadFinished);
    type(chat, QStringLiteral("подожду ключ"));
    bool sent = false;
    // The lambda captures nothing and takes pointers as parameters. A coroutine copies its
    // parameters into its own frame, while captures stay in the closure object and may be gone
    // when it resumes.
    const auto send = [](ChatProvider *chat, bool *sent) -> QCoro::Task<void> {
        co_await chat->sendMessage();
        *sent = true;
    };
    send(&chat, &sent);
    // Waits until the profile read hangs and then makes one more trip to the server. A send that
    // had not waited for the key would have had time to be counted, which gives the 0 on the next
    // line its meaning.
    ASSERT_TRUE(waitUntil([&] { return server.stalledCount() > 0; }) && serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 0);

    // The stalled read times out; the send reads the key itself and seals.
    server.clearControls();
    // The 10 seconds leave room for the one-second time-out and the second key read that follows
    // it.
    ASSERT_TRUE(waitFor([&] { return sent; }, 10000));
    ASSERT_EQ(posted(server).size(), 1);
    EXPECT_TRUE(posted(server).first().value("text").toString().startsWith(kPeerEnvelopeV1Prefix));
    EXPECT_TRUE(waitFor([&] { return loaded.size() == 1; }));
}

TEST_F(ChatFailureTest, ANewConversationStartsEmptyEvenWhenItsHistoryCannotBeLoaded)
{
    TestClient carol(server, QStringLiteral("carol"));
    putMessage(bob->id(), alice->id(), QStringLiteral("от Боба"));
    auto chat = openChat(*alice, bob->id());
    ASSERT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("от Боба") });

    // Carol's history fails on purpose: with no page to replace the list, whatever was left over
    // from Bob would stay on the screen.
    server.answerWithJson(QStringLiteral("/get_messages/%1").arg(carol.id()), 500, QJsonObject {});
    QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
    QSignalSpy failed(chat.get(), &ChatProvider::historyLoadFailed);
    chat->showConversation(tabOf(carol.id(), QStringLiteral("Кэрол")));
    // Checked before any answer can arrive. The switch itself must empty the list, or Bob's
    // messages would stand under Carol's name while her history loads.
    EXPECT_TRUE(chat->messageList().isEmpty());
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(chat->messageList().isEmpty());
}

TEST_F(ChatFailureTest, WorkForThePreviousConversationNeverLandsInTheNextOne)
{
    TestClient carol(server, QStringLiteral("carol"));
    putMessage(bob->id(), alice->id(), QStringLiteral("от Боба"));
    putMessage(carol.id(), alice->id(), QStringLiteral("от Кэрол"));
    // Bob's reload is on the wire when the user moves on.
    auto chat = std::make_unique<ChatProvider>(*alice->context, false, alice->id(), bob->id());
    QSignalSpy loaded(chat.get(), &ChatProvider::reloadFinished);
    chat->showConversation(tabOf(carol.id(), QStringLiteral("Кэрол")));
    QStringList seen;
    // Collects the texts at each change, so that a message of the wrong chat is caught even if it
    // shows for a moment and is gone from the final list.
    QObject::connect(chat.get(), &ChatProvider::changed, [&] { seen += texts(chat->messageList()); });
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(waitForApiIdle(alice->api())); // Bob's answers have all come in by now
    EXPECT_FALSE(seen.contains(QStringLiteral("от Боба")));
    EXPECT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("от Кэрол") });
    EXPECT_EQ(chat->peerPublicKey(), std::optional<QByteArray>(carol.publicKey));
    // The overtaken reload of Bob's chat reports no end of its own. A second signal would tell
    // listeners that the new conversation had loaded when it had not.
    EXPECT_EQ(loaded.size(), 1);

    // A page of Carol's chat still on its way when Bob's tab is shown again.
    putMessage(carol.id(), alice->id(), QStringLiteral("ещё от Кэрол"));
    // Started and not awaited, so that its answer is still due when the conversation changes on
    // the lines below.
    chat->refreshMessages();
    // What was typed for one chat is its draft, not the next chat's text.
    type(*chat, QStringLiteral("для Кэрол"));
    seen.clear();
    chat->showConversation(tabOf(bob->id(), QStringLiteral("Боб")));
    EXPECT_TRUE(chat->composer().plainText().trimmed().isEmpty());
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    EXPECT_FALSE(seen.contains(QStringLiteral("ещё от Кэрол")));
    EXPECT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("от Боба") });
    // Read from the preferences while Bob's chat is open: the draft must be filed under Carol's
    // id, the chat it was typed in, and not under the one shown now.
    const std::optional<QString> draft = alice->context->preferences().getString(
        DraftService::keyFor(DraftConversation { alice->id(), carol.id(), 0, 0, true }));
    ASSERT_TRUE(draft);
    EXPECT_TRUE(draft->contains(QStringLiteral("для Кэрол")));
}

TEST_F(ChatFailureTest, ADraftTypedJustBeforeTheChatClosesIsKept)
{
    {
        // The chat is destroyed at the end of this block, with no wait after typing. A save that
        // relies on a later timer alone would lose the text.
        auto chat = openChat(*alice, bob->id());
        type(*chat, QStringLiteral("быстро"));
    }
    const std::optional<QString> draft = alice->context->preferences().getString(
        DraftService::keyFor(DraftConversation { alice->id(), bob->id(), 0, 0, true }));
    ASSERT_TRUE(draft);
    EXPECT_TRUE(draft->contains(QStringLiteral("быстро")));
}

TEST_F(ChatFailureTest, TheAssistantNeverSeesTextsOfASealedChat)
{
    TestClient dave(server, QStringLiteral("dave"), false);
    // Both chats belong to one client and are open together, so each sees the frames of both.
    // Bob's key makes his chat sealed even though the message below is stored in clear: what
    // counts is the chat, not the form of the text.
    auto sealed = openChat(*alice, bob->id());
    auto plain = openChat(*alice, dave.id());
    deliver(*alice, frame("message", putMessage(bob->id(), alice->id(), QStringLiteral("тайное"))));
    deliver(*alice, frame("message", putMessage(dave.id(), alice->id(), QStringLiteral("открытое"))));
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/ai/smart-replies")) == 1; }));
    // The sealed message was delivered first. The extra trip gives a second, unwanted request time
    // to arrive, so the count of 1 is checked again after it.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/ai/smart-replies")), 1);
    for (const auto &request : server.requests()) {
        if (request.path == QLatin1String("/ai/smart-replies")) {
            EXPECT_FALSE(QString::fromUtf8(request.body).contains(QStringLiteral("тайное")));
        }
    }
}

} // namespace

namespace {

// A free function whose pointers are copied into the coroutine. After the wait it touches the flag
// and not the chat, since the chat may be destroyed by then; the flag must outlive the coroutine.
QCoro::Task<void> sendAndNote(ChatProvider *chat, bool *sent)
{
    co_await chat->sendMessage();
    *sent = true;
}

} // namespace

TEST_F(ChatFailureTest, AMessageSentAsItsChatClosesReachesTheServerOnce)
{
    alice->api().setTimeouts(1000, 1000);
    auto chat = openChat(*alice, bob->id());
    type(*chat, QStringLiteral("уже в пути"));
    // The send waits for the deletion of its draft, so holding back "/drafts" stops it at a point
    // where it has begun but has not yet posted. That is the moment at which the chat is closed.
    server.stall(QStringLiteral("/drafts"));
    bool sent = false;
    sendAndNote(chat.get(), &sent);
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() > 0; }));
    // Closed while the draft's deletion hangs: the send goes on without it.
    chat.reset();
    server.clearControls();
    ASSERT_TRUE(waitFor([&] { return sent; }, 10000));
    // One more trip to the server before counting, so that a second post of the same message would
    // show up in the size below.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    ASSERT_EQ(posted(server).size(), 1);
    EXPECT_TRUE(posted(server).first().value("text").toString().startsWith(QLatin1String("E2E:v1:")));
}

TEST_F(ChatFailureTest, AnEditArrivingWhileItsMessageIsBeingOpenedAppliesAfterIt)
{
    alice->api().setTimeouts(1000, 1000);
    // Carol has no key: her message makes the chat read her profile again.
    TestClient carol(server, QStringLiteral("carol"), false);
    auto chat = openChat(*alice, carol.id());
    ASSERT_TRUE(alice->connect());
    // Set after the chat has opened, so that the profile read of the opening passes and the one
    // caused by the message hangs.
    server.stall(QStringLiteral("/profile/%1").arg(carol.id()));
    const QJsonObject stored = putMessage(carol.id(), alice->id(), QStringLiteral("первый вариант"));
    const qint64 id = stored.value("id").toInteger();
    server.sendToUser(alice->id(), frame("message", stored));
    // Sent right behind its message on the same socket. At this moment the list does not have the
    // id yet, so an edit applied at once would find nothing and be lost; it has to wait its turn.
    server.sendToUser(alice->id(),
        frame("edit_message", { { "message_id", id }, { "new_text", QStringLiteral("исправлено") } }));
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() > 0; }));
    server.clearControls();

    // The read times out, the message is listed, then the edit applies.
    ASSERT_TRUE(
        waitFor([&] { return indexOf(*chat, id) >= 0 && chat->messageList().last().isEdited(); }, 10000));
    EXPECT_EQ(texts(chat->messageList()), QStringList { QStringLiteral("исправлено") });
}

TEST_F(ChatFailureTest, HostileFramesForIdsNoMessageHasChangeNothingEvenAsTheChatCloses)
{
    const QJsonObject stored = putMessage(bob->id(), alice->id(), QStringLiteral("обычное"));
    const qint64 id = stored.value("id").toInteger();
    // The first number is 2^63, one more than a qint64 can hold. 4294967296 is 2^32, which would
    // turn into 0 if cut to 32 bits. The undefined entry leaves the key out of the frame
    // altogether.
    const QList<QJsonValue> hostileIds { QJsonValue(9223372036854775808.0), QJsonValue(QJsonValue::Undefined),
        QJsonValue(4294967296.0), QJsonValue(-5) };
    const auto sendHostile = [&] {
        // The edit names a real message and goes first, so that while it is being applied the
        // twelve frames after it, three types for each of four ids, have to wait behind it.
        server.sendToUser(alice->id(),
            frame("edit_message", { { "message_id", id }, { "new_text", QStringLiteral("правка") } }));
        for (const QJsonValue &hostile : hostileIds) {
            for (const char *type : { "pin_message", "reaction", "delivered" }) {
                QJsonObject fields { { "is_pinned", true }, { "reactions", QJsonObject { { "1", "👍" } } },
                    { "sender_id", bob->id() }, { "receiver_id", alice->id() } };
                if (!hostile.isUndefined())
                    fields.insert(QStringLiteral("message_id"), hostile);
                server.sendToUser(alice->id(), frame(type, fields));
            }
        }
    };

    {
        auto chat = openChat(*alice, bob->id());
        ASSERT_TRUE(alice->connect());
        sendHostile();
        ASSERT_TRUE(waitFor([&] { return chat->messageList().first().isEdited(); }));
        // A typing notice behind them on the same socket: once the chat shows it,
        // every frame before it has been handled.
        server.sendToUser(alice->id(),
            frame("typing",
                { { "sender_id", bob->id() }, { "receiver_id", alice->id() }, { "is_typing", true } }));
        ASSERT_TRUE(waitFor([&] { return chat->peerTyping(); }));
        ASSERT_EQ(chat->messageList().size(), 1);
        const ChatMessage &listed = chat->messageList().first();
        EXPECT_EQ(listed.text(), QStringLiteral("правка"));
        EXPECT_FALSE(listed.json().value("is_pinned").toInt());
        EXPECT_NE(listed.status(), QLatin1String(ChatMessage::kStatusDelivered));
    }

    // Closed while the edit waits: its frames and the ones behind it go with it.
    const int othersSubscribed = alice->socket().frames().subscriberCount();
    auto chat = openChat(*alice, bob->id());
    sendHostile();
    ASSERT_TRUE(waitForPosted());
    chat.reset();
    (void)waitUntil([&] { return alice->socket().frames().subscriberCount() == othersSubscribed; });
    EXPECT_EQ(alice->socket().frames().subscriberCount(), othersSubscribed);
}

namespace {

// Every record of the box, of any conversation.
QList<ChatMessage> everythingStored(TestClient &client)
{
    QList<ChatMessage> all;
    // Goes through the box itself and not through a conversation, so a record stored under the
    // wrong chat is found too. Values that do not read as a message are skipped.
    for (const Value &value : client.context->qelt().box(MessageStoreService::kBoxName)->values()) {
        if (auto message = ChatMessage::fromBoxRecord(value))
            all.append(*message);
    }
    return all;
}

// Sorted, so that the expected lists do not depend on the order in which the box returns its
// values.
QStringList storedTexts(TestClient &client)
{
    QStringList texts;
    for (const ChatMessage &message : everythingStored(client))
        texts.append(message.text());
    texts.sort();
    return texts;
}

TEST_F(ChatFailureTest, AHostileHistoryPageGetsNothingPostedAndOnlyThisChatsRecordsWithUsableIdsShown)
{
    TestClient carol(server, QStringLiteral("carol"));
    const QString me = QString::number(alice->id());
    const QString peer = QString::number(bob->id());
    const QString other = QString::number(carol.id());
    // Written as the server's bytes: ids exactly as a hostile server would send them.
    const auto item = [](const QString &id, const QString &from, const QString &to, const QString &text,
                          const QString &extra = {}) {
        return QStringLiteral(R"({"id": %1, "sender_id": %2, "receiver_id": %3, "text": "%4",
            "message_type": "text", "time": "2026-01-01T10:00:00Z"%5})")
            .arg(id, from, to, text, extra);
    };
    const QStringList page {
        item("10", peer, me, "обычное"),
        item("11", me, peer, "подделка от моего имени", R"(, "status": "error")"),
        item("12", peer, me, "полученное с ошибкой", R"(, "status": "error")"),
        item("13", peer, me, "ждущее", R"(, "status": "pending")"),
        item("\"abc\"", peer, me, "id текстом"),
        item("null", peer, me, "id null"),
        item("1e300", peer, me, "id 1e300"),
        item("1.5", peer, me, "id дробью"),
        item("-5", me, peer, "отрицательный id", R"(, "status": "error")"),
        item("0", peer, me, "id ноль"),
        QStringLiteral(R"({"sender_id": %1, "receiver_id": %2, "text": "без id"})").arg(peer, me),
        item("20", other, me, "из чата с Кэрол"),
        item("21", me, other, "моё Кэрол", R"(, "status": "error")"),
        item("22", peer, me, "групповое", R"(, "group_id": 9)"),
        item("4294967296", peer, me, "id 2^32"),
        item("9223372036854775807", peer, me, "id 2^63-1"),
    };
    server.answerWith(QStringLiteral("/get_messages/%1").arg(bob->id()), 200,
        (QLatin1Char('[') + page.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8());
    auto chat = openChat(*alice, bob->id());

    // Six of the sixteen records pass: ids 10 to 13 and the two large ones. Being between the
    // right parties does not help a record whose id is no positive whole number, and a good id
    // does not help one of Carol's chat or of a group.
    EXPECT_EQ(texts(chat->messageList()),
        (QStringList { "обычное", "подделка от моего имени", "полученное с ошибкой", "ждущее", "id 2^32",
            "id 2^63-1" }));
    EXPECT_EQ(chat->messageList().last().id(), std::numeric_limits<qint64>::max());
    // Ids beyond the box's keys are shown, never stored; junk and other chats neither.
    EXPECT_EQ(storedTexts(*alice),
        (QStringList { "ждущее", "обычное", "подделка от моего имени", "полученное с ошибкой" }));

    // Whatever "status" the server gave them, the queue posts none of them.
    EXPECT_TRUE(alice->messages().pendingMessages().isEmpty());
    runTask(alice->queue().sync());
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 0);
}

TEST_F(ChatFailureTest, HostileLiveFramesAreCheckedLikeHistoryAndReceiptsOfOtherChatsChangeNothing)
{
    TestClient carol(server, QStringLiteral("carol"));
    const qint64 me = alice->id();
    const qint64 peer = bob->id();
    auto chat = openChat(*alice, peer);
    // A frame sent before the socket is up would reach nobody, and the wait for the marker would
    // run out.
    ASSERT_TRUE(waitFor([&] { return server.socketCount(me) > 0; }));

    // Message frames over the socket, in the order sent: the last one is the
    // marker that all before it were handled.
    const auto messageFrame = [&](const QJsonValue &id, qint64 from, qint64 to, const QString &text) {
        QJsonObject f { { "type", "message" }, { "sender_id", from }, { "receiver_id", to }, { "text", text },
            { "message_type", "text" } };
        if (!id.isUndefined())
            f.insert(QStringLiteral("id"), id);
        return f;
    };
    for (const QJsonObject &f : {
             messageFrame("abc", peer, me, "id текстом"),
             messageFrame(QJsonValue::Null, peer, me, "id null"),
             messageFrame(QJsonValue(), peer, me, "без id"),
             messageFrame(1e300, peer, me, "id 1e300"),
             messageFrame(1.5, peer, me, "id дробью"),
             messageFrame(-5, me, peer, "отрицательный id"),
             messageFrame(30, carol.id(), me, "из чата с Кэрол"),
             messageFrame(qint64(1) << 32, peer, me, "id 2^32"),
             messageFrame(31, me, peer, "моё"),
         })
        server.sendToUser(me, f);
    ASSERT_TRUE(waitFor([&] { return indexOf(*chat, 31) >= 0; }));
    // Two of the nine frames are listed. Of these, 2^32 is shown but missing from the box, as with
    // a history page, and Carol's message is in neither.
    EXPECT_EQ(texts(chat->messageList()), (QStringList { "id 2^32", "моё" }));
    EXPECT_EQ(storedTexts(*alice), (QStringList { "моё" }));

    // Receipts name both parties; one of another chat changes nothing here.
    struct Case
    {
        const char *name;
        QJsonObject frame;
        bool applies;
    };
    const QJsonValue none = QJsonValue::Null;
    // The two frames that apply come last. Had message 31 been delivered and read earlier, a
    // receipt wrongly taken from another chat would change nothing and go unnoticed. The two kinds
    // name the parties in opposite order: "delivered" has the peer as sender, "read" has the
    // author of the messages.
    const std::vector<Case> cases = {
        { "delivered from Carol",
            frame("delivered", { { "message_id", 31 }, { "sender_id", carol.id() }, { "receiver_id", me } }),
            false },
        { "delivered from Bob to Carol",
            frame(
                "delivered", { { "message_id", 31 }, { "sender_id", peer }, { "receiver_id", carol.id() } }),
            false },
        { "delivered in a group",
            frame("delivered",
                { { "message_id", 31 }, { "sender_id", peer }, { "receiver_id", me }, { "group_id", 9 } }),
            false },
        { "read of Carol's chat", frame("read", { { "sender_id", carol.id() }, { "receiver_id", peer } }),
            false },
        { "read in a group",
            frame("read", { { "sender_id", me }, { "receiver_id", peer }, { "group_id", 9 } }), false },
        { "delivered of this chat",
            frame("delivered",
                { { "message_id", 31 }, { "sender_id", peer }, { "receiver_id", me }, { "group_id", none } }),
            true },
        { "read of this chat", frame("read", { { "sender_id", me }, { "receiver_id", peer } }), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copies and not references, because the comparison needs the state from before the frame
        // changed the list.
        const ChatMessage before = chat->messageList().at(indexOf(*chat, 31));
        ASSERT_TRUE(deliverAndSettle(*alice, *chat, c.frame));
        const ChatMessage after = chat->messageList().at(indexOf(*chat, 31));
        EXPECT_EQ(after == before, !c.applies);
    }
    // Reading is kept apart from the status: after both receipts the status still says "delivered"
    // and isRead() is true.
    EXPECT_EQ(chat->messageList().at(indexOf(*chat, 31)).status(), QStringLiteral("delivered"));
    EXPECT_TRUE(chat->messageList().at(indexOf(*chat, 31)).isRead());
}

TEST_F(ChatFailureTest, ACopyTypedInASealedChatIsMarkedFailedWhenTheKeyLookUpLaterAnswersNone)
{
    auto chat = openChat(*alice, bob->id());
    ASSERT_TRUE(chat->peerPublicKey());
    server.answerWithJson(QStringLiteral("/send_message"), 500, QJsonObject { { "error", "down" } }, 1);
    type(*chat, QStringLiteral("только для Боба"));
    runTask(chat->sendMessage());
    ASSERT_EQ(alice->messages().pendingMessages().size(), 1);

    // The server now claims that Bob has no key.
    server.answerWithJson(QStringLiteral("/get_public_key/%1").arg(bob->id()), 200, QJsonObject {});
    runTask(alice->queue().sync());
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 1) << "only the failed first attempt";
    const QList<ChatMessage> queued = alice->messages().pendingMessages();
    // The copy stays in the box after the refusal, so the text is not lost and the next run can
    // try it again.
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().status(), QStringLiteral("error"));

    // Once the key is answered again, it goes out sealed.
    server.clearControls();
    runTask(alice->queue().sync());
    ASSERT_EQ(posted(server).size(), 1);
    const QString onWire = posted(server).first().value(QLatin1String("text")).toString();
    EXPECT_TRUE(onWire.startsWith(kPeerEnvelopeV1Prefix));
    // The prefix shows merely that the text is sealed. Opening it with Bob's keys and alice's
    // public key shows that it was sealed for him and with the right content.
    EXPECT_EQ(
        runTask(bob->e2ee().decryptFromPeer(onWire, alice->publicKey)), QStringLiteral("только для Боба"));
}

// The bodies of every POST "/send_message" so far, as the server got them.
QList<QByteArray> sendBodies(TestServer &server)
{
    // Unlike posted(), this counts attempts: a refused or stalled post has a body here but no
    // record there. Comparing the two tells how often the client sent from how often the server
    // accepted.
    QList<QByteArray> bodies;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path == QLatin1String("/send_message"))
            bodies.append(request.body);
    }
    return bodies;
}

TEST_F(ChatFailureTest, ASendWithoutAnAnswerReachesThePeerOnceAndARefusedOneIsSentAgainOnce)
{
    enum class Fate {
        withheld, // the server stores and relays it, the answer never comes
        stalled, // the answer never comes and the server never took it
        refused, // an error status
    };
    struct Case
    {
        const char *name;
        Fate post;
        // What befalls the offline queue's first post, when it makes one.
        std::optional<Fate> resend;
        // The number of posts made in all, the user's own included. A withheld answer needs one,
        // as the server already has the message and the queue must settle the copy without posting
        // again. A stalled or refused one needs two.
        int posts;
        // The resend is the first post's body, byte for byte.
        bool sameBytes;
    };
    const std::vector<Case> cases = {
        { "its answer withheld past the time-out", Fate::withheld, std::nullopt, 1, false },
        { "stalled before the server took it", Fate::stalled, std::nullopt, 2, true },
        { "refused", Fate::refused, std::nullopt, 2, false },
        { "refused, then its resend unanswered", Fate::refused, Fate::withheld, 2, false },
    };
    // The refusal is spent after one request, while the other two last until clearControls(). Each
    // phase below therefore clears the server before the next one starts.
    const auto befall = [this](Fate fate) {
        if (fate == Fate::withheld)
            server.withholdAnswer(QStringLiteral("/send_message"));
        else if (fate == Fate::stalled)
            server.stall(QStringLiteral("/send_message"));
        else
            server.answerWithJson(
                QStringLiteral("/send_message"), 500, QJsonObject { { "error", "down" } }, 1);
    };
    // Short enough to wait for, long enough for every other request here.
    constexpr int kTimeoutMs = 2000;
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Server and client are shared by the cases, so records and requests are emptied first and
        // the counts below start at 0. The number in the text keeps a message of an earlier case
        // from being counted for this one.
        TestMessages::of(server).removeIf([](const QJsonObject &) { return true; });
        server.clearRequests();
        auto chat = openChat(*alice, bob->id());
        const QString text = QStringLiteral("только один раз %1").arg(++number);

        befall(c.post);
        // The short time-out covers just the send and is put back right after it, so that the
        // other requests of the case keep their normal time.
        alice->api().setTimeouts(kTimeoutMs, kTimeoutMs);
        type(*chat, text);
        runTask(chat->sendMessage());
        alice->api().setTimeouts(ApiClient::kDefaultTimeoutMs, ApiClient::kDefaultTimeoutMs);
        server.clearControls();
        // To the sender the fates look alike at this point: no usable answer and a copy marked as
        // failed. The difference has to be worked out by the queue.
        ASSERT_NE(localCopy(*chat), nullptr);
        EXPECT_EQ(localCopy(*chat)->status(), QStringLiteral("error"));

        // The reconnect's runs of the queue, until nothing waits.
        if (c.resend) {
            befall(*c.resend);
            alice->api().setTimeouts(kTimeoutMs, kTimeoutMs);
        }
        runTask(alice->queue().sync());
        alice->api().setTimeouts(ApiClient::kDefaultTimeoutMs, ApiClient::kDefaultTimeoutMs);
        server.clearControls();
        // The second run is for a resend that was itself left unanswered. Its copy may still wait
        // after the first run, and the next one has to settle it without a third post.
        if (!alice->messages().pendingMessages().isEmpty())
            runTask(alice->queue().sync());
        EXPECT_TRUE(alice->messages().pendingMessages().isEmpty());

        const QList<QByteArray> bodies = sendBodies(server);
        EXPECT_EQ(bodies.size(), c.posts);
        // With a single post there is nothing to compare. After a stall the bytes must match;
        // after a refusal they must differ, so there the resend is made anew.
        if (bodies.size() == 2) {
            EXPECT_EQ(bodies.at(0) == bodies.at(1), c.sameBytes);
        }
        // However many posts were made, the server may hold the message once.
        ASSERT_EQ(posted(server).size(), 1);
        const QString onWire = posted(server).first().value("text").toString();
        EXPECT_TRUE(onWire.startsWith(kPeerEnvelopeV1Prefix));

        // Bob reads it once; alice's own list has the server's copy in place of hers.
        auto bobsChat = openChat(*bob, alice->id());
        EXPECT_EQ(texts(bobsChat->messageList()).count(text), 1);
        EXPECT_EQ(localCopy(*chat), nullptr);
        runTask(chat->refreshMessages());
        EXPECT_EQ(texts(chat->messageList()).count(text), 1);
        const qint64 serverId = posted(server).first().value("id").toInteger();
        bool kept = false;
        // Both the server's id and the readable text are required. The server has the sealed text
        // alone, so a record taken from its answer as it stands would have the right id and fail
        // on the text.
        for (const ChatMessage &m : alice->messages().loadConversation(bob->id(), std::nullopt))
            kept = kept || (m.id() == serverId && m.text() == text);
        EXPECT_TRUE(kept) << "the box holds the server's copy with the text as written";
    }
}

TEST_F(ChatFailureTest, APostAcceptedWithAnAnswerThatIsNoJsonIsNeverSentAgain)
{
    auto chat = openChat(*alice, bob->id());
    // The body is cut off in the middle of an object, but the status 200 already says that the
    // message was taken. Treating the unreadable answer as a failed send would put the text in the
    // queue and give Bob the message twice.
    server.answerWith(QStringLiteral("/send_message"), 200, "{\"id\": 5,", 1);
    type(*chat, QStringLiteral("принято"));
    runTask(chat->sendMessage());
    EXPECT_TRUE(alice->messages().pendingMessages().isEmpty());
    runTask(alice->queue().sync());
    // Counted after a run of the queue, so the one request is the original post and the queue has
    // added none.
    EXPECT_EQ(server.requestCount(QStringLiteral("/send_message")), 1);
}

} // namespace
