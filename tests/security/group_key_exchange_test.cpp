/*
 * Runs group key distribution end to end between real clients and an in-process test server:
 * switching encryption on, sealed messages, key requests and shares, and key messages read from
 * history. The fixture stands in for the conversation screen: once a client is wired, incoming
 * frames go to its group layer or to receive(), which imports keys, stores sealed texts and
 * records what would be shown. Some tests leave clients unwired and call the handlers by hand, to
 * control exactly what arrives. Outcomes are read from four places: the client's stored key, its
 * local messages, the texts shown and the frames the server received. Frames travel
 * asynchronously, so tests wait or flush before they count.
 */
#include "core/net/json_util.h"
#include "groups/group_settings_screen_view.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/group_key_wrapper.h"
#include "security/key_format.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/fake_clock.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The settings page's arguments for a group.
GroupSettingsScreenArguments settingsOf(qint64 groupId)
{
    GroupSettingsScreenArguments arguments;
    arguments.groupId = groupId;
    return arguments;
}


// These two repeat the exact texts importKeyMessage returns, since the tests see the outcome of an
// import through its text alone.
const QString kKeyReceived = QStringLiteral("🔑 [Ключи шифрования группы успешно получены]");
const QString kKeyImportFailed = QStringLiteral("❌ [Ошибка импорта ключей шифрования группы]");

QString b64(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

// The clients' frame handlers write into shownTexts and sharesStored, so these have to outlive the
// connections. TearDown sees to it by releasing the clients before any member is destroyed.
class GroupKeyExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override { server.start(); }

    void TearDown() override
    {
        // Contexts remember the one made before them: release newest first.
        while (!clients.empty())
            clients.pop_back();
    }

    // Clients are held by pointer so that the returned reference stays valid when the vector
    // grows. Without `publishKey` the user has no public key on the server, so others cannot seal
    // anything for them.
    TestClient &addClient(const QString &name, bool publishKey = true, std::unique_ptr<Clock> clock = nullptr)
    {
        clients.push_back(std::make_unique<TestClient>(server, name, publishKey, std::move(clock)));
        return *clients.back();
    }

    // Plays the conversation's part for group frames: key requests and shares
    // go to the group layer, group messages are stored as they came and shown
    // opened (key envelopes imported first).
    void wire(TestClient &client)
    {
        // Subscribed before connecting, so frames that arrive right after the connection are not
        // missed. The context is the subscriber.
        client.socket()
            .frames()
            .subscribe(client.context.get())
            .onOthers([this, &client](const QJsonObject &frame) { onFrame(&client, frame); });
        ASSERT_TRUE(client.connect());
    }

    void onFrame(TestClient *client, const QJsonObject &frame)
    {
        // The calls below return coroutine tasks that are not awaited here: they start at once and
        // finish as the event loop runs. That is why tests wait for their effects instead of
        // checking straight after a frame.
        const QString type = frame.value(QLatin1String("type")).toString();
        if (type == QLatin1String("request_group_key"))
            client->groups().onRequestGroupKey(frame, client->id(), &client->socket());
        else if (type == QLatin1String("share_group_key"))
            client->groups().onShareGroupKey(
                frame, client->id(), [this](const QByteArray &) { ++sharesStored; });
        else if (type == QLatin1String("message") && frame.contains(QLatin1String("group_id")))
            receive(client, frame);
    }

    // The message is taken by value because the coroutine keeps using it after suspending, when
    // the caller's object may be gone.
    QCoro::Task<void> receive(TestClient *client, QJsonObject message)
    {
        // The type has done its work in onFrame; what is stored and imported is the message alone.
        // History entries are passed in directly and take the same path.
        message.remove(QStringLiteral("type"));
        const QString text = message.value(QLatin1String("text")).toString();
        const qint64 groupId = json::intOr(message, QLatin1StringView("group_id"));
        QString shown = text;
        if (text.startsWith(kGroupKeyEnvelopePrefix)) {
            shown = co_await client->groups().importKeyMessage(message);
        } else if (text.startsWith(kGroupEnvelopePrefix)) {
            // Saved in its sealed form before the attempt to open it. If the key is missing, the
            // envelope is then already in the local store and can be opened in place when the key
            // arrives.
            client->messages().save(ChatMessage(message));
            shown = co_await client->groups().decryptGroupMessage(
                groupId, client->id(), text, &client->socket());
        }
        // Texts without an envelope, such as the system event, are recorded too and count towards
        // the totals the tests expect.
        shownTexts[client->id()].append(shown);
    }

    // Sends a text to the group as the conversation does: sealed when a key is stored.
    void sendToGroup(TestClient &client, qint64 groupId, const QString &text)
    {
        // Without a stored key encryptForGroup returns the text unchanged, so this helper serves
        // encrypted and plain groups alike.
        const QString sealed = runTask(client.groups().encryptForGroup(text, groupId));
        runTask(client.api().post(QStringLiteral("/send_message"),
            QJsonObject {
                { QStringLiteral("group_id"), groupId }, { QStringLiteral("message_text"), sealed } }));
    }

    // Reads the client's own store, not the server, so it shows whether sealed messages were later
    // replaced by their opened text.
    QStringList storedTexts(TestClient &client, qint64 groupId)
    {
        QStringList texts;
        for (const ChatMessage &m : client.messages().loadConversation(0, groupId))
            texts.append(m.text());
        return texts;
    }

    // Looks at what a user sent, as logged by the server since the log was last cleared, not at
    // what that user was sent.
    QList<QJsonObject> framesFrom(qint64 userId, const QString &type) const
    {
        QList<QJsonObject> out;
        for (const auto &[from, frame] : server.receivedFrames()) {
            if (from == userId && frame.value(QLatin1String("type")).toString() == type)
                out.append(frame);
        }
        return out;
    }

    // Used before counting frames, so that a missing frame means it was not sent and not that it
    // is still on its way.
    void flush(TestClient &client) { ASSERT_TRUE(client.flushSocket(server)); }

    // Declared before the clients, so it is destroyed after them.
    TestServer server;
    std::vector<std::unique_ptr<TestClient>> clients;
    QHash<qint64, QStringList> shownTexts;
    int sharesStored = 0;
};

// Follows one group through its life: switching on, ten sealed texts, a late joiner who has to ask
// for the key, a reply from her, and finally texts under a key that no client holds.
TEST_F(GroupKeyExchangeTest, ThreeMembersExchangeSealedTextsAndALateJoinerAsksForTheKeyOnce)
{
    TestClient &alice = addClient(QStringLiteral("alice"));
    TestClient &bob = addClient(QStringLiteral("bob"));
    // Carol's key requests are timed on a clock the test moves.
    auto carolClock = std::make_unique<FakeClock>();
    // The client takes ownership of the clock in the next statement; this reference is how the
    // test keeps moving it.
    FakeClock &carolTime = *carolClock;
    TestClient &carol = addClient(QStringLiteral("carol"), true, std::move(carolClock));
    TestGroups &groups = TestGroups::of(server);
    // Carol is connected but left out of the group until later, so she must not end up with the
    // key from the first distribution.
    const qint64 group = groups.create(alice.id(), QStringLiteral("team"), { bob.id() });
    wire(alice);
    wire(bob);
    wire(carol);

    // Alice switches encryption on: Bob gets the key in a message sealed for him.
    GroupSettingsScreenView settings(*alice.context, settingsOf(group), alice.id());
    // The member list comes first: enableE2ee takes the user's right to switch and the people to
    // seal for from it.
    settings.applyMembers(runTask(alice.api().getGroupMembers(group)));
    QStringList snacks;
    QObject::connect(&settings, &GroupSettingsScreenView::snackRequested,
        [&snacks](const QString &text, bool) { snacks.append(text); });
    runTask(settings.enableE2ee());
    EXPECT_EQ(snacks, QStringList { QStringLiteral("Сквозное шифрование E2EE успешно активировано!") });
    EXPECT_TRUE(settings.e2eeEnabled());
    const std::optional<QByteArray> key = alice.groupKey(group);
    ASSERT_TRUE(key);
    // Bob gets the key through his socket and imports it in the background, so the comparison is
    // repeated until it holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.groupKey(group) == key; }, 5000));
    EXPECT_FALSE(carol.groupKey(group));

    // Sealed texts: the server only ever sees envelopes, Bob reads them.
    for (int i = 0; i < 10; ++i)
        sendToGroup(alice, group, QStringLiteral("сообщение %1").arg(i));
    // Twelve is the key message, the system event and the ten texts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts[bob.id()].size() >= 12; }, 5000));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(shownTexts[bob.id()].contains(QStringLiteral("сообщение %1").arg(i)));
    // The server's own copies are searched for the clear words. System events are left out because
    // they are posted unsealed.
    for (const QJsonObject &m : TestMessages::of(server).ofGroup(group)) {
        if (m.value(QLatin1String("message_type")) != QLatin1String("system_event")) {
            EXPECT_FALSE(m.value(QLatin1String("text")).toString().contains(QLatin1String("сообщение")));
        }
    }

    // Carol joins later and loads the history: ten texts she cannot open
    // within the window send one request, which Alice and Bob answer.
    groups.addMember(group, carol.id());
    const QJsonArray history
        = runTask(carol.api().get(QStringLiteral("/get_group_messages/%1").arg(group))).toArray();
    // The same twelve messages Bob saw. The key message among them is sealed for Bob, so the
    // history by itself cannot give Carol the key.
    ASSERT_EQ(history.size(), 12);
    for (const QJsonValue &m : history) {
        // One second per entry puts the first at 1 s and the last at 12 s, a span of 11 s. That is
        // inside the 15 s window, so all ten failures fall under one request.
        carolTime.advance(1000);
        runTask(receive(&carol, m.toObject()));
    }
    // A copy, taken before waiting for the key, so later frames cannot change what is checked.
    const QStringList carolShown = shownTexts[carol.id()];
    EXPECT_EQ(carolShown.first(), kKeyImportFailed); // the key message sealed for Bob
    EXPECT_EQ(carolShown.count(groupKeySyncPlaceholder()), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return carol.groupKey(group) == key; }, 5000));
    // An ASSERT because first() below needs an element.
    ASSERT_EQ(framesFrom(carol.id(), QStringLiteral("request_group_key")).size(), 1);
    const QJsonObject request = framesFrom(carol.id(), QStringLiteral("request_group_key")).first();
    EXPECT_EQ(request.value(QLatin1String("group_id")).toInteger(), group);
    EXPECT_EQ(request.value(QLatin1String("requester_id")).toInteger(), carol.id());
    // The fingerprint is taken from the envelope she could not open; it tells the other members
    // which key is wanted.
    EXPECT_EQ(request.value(QLatin1String("expected_fingerprint")).toString(), keyFingerprint(*key));

    // Her stored envelopes are opened in place once the key is there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedTexts(carol, group).contains(QStringLiteral("сообщение 9")); }, 5000));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(storedTexts(carol, group).contains(QStringLiteral("сообщение %1").arg(i)));
    // A lower bound, as both Alice and Bob may answer and the number of shares that get stored
    // depends on which arrive and when.
    EXPECT_GE(sharesStored, 1);

    // Now Carol writes, and the others read her.
    sendToGroup(carol, group, QStringLiteral("привет от Кэрол"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownTexts[alice.id()].contains(QStringLiteral("привет от Кэрол"))
                && shownTexts[bob.id()].contains(QStringLiteral("привет от Кэрол"));
        },
        5000));

    // Texts under a key nobody holds: one request per fingerprint and 15 s,
    // and members holding another key do not answer it.
    const QByteArray unknownKey = GroupKeyWrapper::generateGroupKey();
    // Sealed directly with the key, which is stored on no client, so the text can neither be
    // opened nor its key supplied.
    const QString foreign = GroupE2eeManager::encryptWithGroupKey(QStringLiteral("?"), unknownKey);
    // Counts by fingerprint, because Carol's earlier request for the real key is still in the
    // server's log.
    const auto requestsFor = [&](const QString &fp) {
        int n = 0;
        for (const QJsonObject &f : framesFrom(carol.id(), QStringLiteral("request_group_key")))
            n += f.value(QLatin1String("expected_fingerprint")).toString() == fp;
        return n;
    };
    // Carol's first request was answered with shares that are in the log as well, so the later
    // check compares against this baseline and not against zero.
    const int sharesBefore = framesFrom(alice.id(), QStringLiteral("share_group_key")).size()
        + framesFrom(bob.id(), QStringLiteral("share_group_key")).size();
    const QDateTime windowStart = carolTime.now().addMSecs(100000);
    // The first attempt sends a request at 0 ms. Those at 5000 and 14999 ms are still inside the
    // 15000 ms window and just show the placeholder.
    for (const qint64 step : { 0, 5000, 14999 }) {
        carolTime.setNow(windowStart.addMSecs(step));
        EXPECT_EQ(runTask(carol.groups().decryptGroupMessage(group, carol.id(), foreign, &carol.socket())),
            groupKeySyncPlaceholder());
    }
    flush(carol);
    EXPECT_EQ(requestsFor(keyFingerprint(unknownKey)), 1);
    // Exactly at the window's length a new request is allowed, so the window includes its start
    // and excludes its end.
    carolTime.setNow(windowStart.addMSecs(GroupE2eeManager::kRequestWindowMs));
    runTask(carol.groups().decryptGroupMessage(group, carol.id(), foreign, &carol.socket()));
    flush(carol);
    EXPECT_EQ(requestsFor(keyFingerprint(unknownKey)), 2);
    // Both possible responders are flushed first, so a share they had sent would be in the count
    // below.
    flush(alice);
    flush(bob);
    EXPECT_EQ(framesFrom(alice.id(), QStringLiteral("share_group_key")).size()
            + framesFrom(bob.id(), QStringLiteral("share_group_key")).size(),
        sharesBefore);
    // Failing to open a foreign text must not disturb the key already stored.
    EXPECT_EQ(carol.groupKey(group), key);
}

// Calls the request and share handlers directly with hand-built frames, so each rule for answering
// or accepting can be tried by itself. The last part goes through the server to check what it
// relays.
TEST_F(GroupKeyExchangeTest, KeyFramesAreAnsweredAndTakenOnlyFromMembersWithTheRightKey)
{
    TestClient &alice = addClient(QStringLiteral("alice"));
    TestClient &bob = addClient(QStringLiteral("bob"));
    TestClient &dave = addClient(QStringLiteral("dave")); // no member
    TestClient &erin = addClient(QStringLiteral("erin"), false); // a member without a public key
    TestGroups &groups = TestGroups::of(server);
    const qint64 group = groups.create(alice.id(), QStringLiteral("team"), { bob.id(), erin.id() });
    // Bob is a proper member here with a public key, so the missing group key is the one reason
    // left for not answering.
    const qint64 keyless = groups.create(alice.id(), QStringLiteral("plain"), { bob.id() });
    // Connected but not wired: the fixture passes no frames to Alice's group layer, and the
    // answers counted below come from the direct calls.
    ASSERT_TRUE(alice.connect());
    const QByteArray key = GroupKeyWrapper::generateGroupKey();
    runTask(alice.groups().storeGroupKey(group, key));
    const QString fp = keyFingerprint(key);

    const auto request = [](qint64 groupId, qint64 requester, std::optional<QString> expected) {
        QJsonObject frame { { QStringLiteral("type"), QStringLiteral("request_group_key") },
            { QStringLiteral("group_id"), groupId }, { QStringLiteral("requester_id"), requester } };
        // Left out of the frame entirely when not given, which is different from an empty
        // fingerprint.
        if (expected)
            frame.insert(QStringLiteral("expected_fingerprint"), *expected);
        return frame;
    };
    struct RequestCase
    {
        const char *name;
        QJsonObject frame;
        bool answered;
    };
    // An answer needs a group whose key is stored here, a requester who is another member with a
    // public key, and a fingerprint that is absent, "legacy" or equal to the held key's. The
    // refused rows break one of these at a time.
    const std::vector<RequestCase> requestCases = {
        { "a member asking for the key held", request(group, bob.id(), fp), true },
        { "a member asking without a fingerprint", request(group, bob.id(), std::nullopt), true },
        { "a member asking for a legacy envelope", request(group, bob.id(), QStringLiteral("legacy")), true },
        { "a member asking for another key", request(group, bob.id(), QStringLiteral("0123456789ab")),
            false },
        { "the requester is this user", request(group, alice.id(), fp), false },
        { "no member", request(group, dave.id(), fp), false },
        { "a member without a public key", request(group, erin.id(), fp), false },
        { "a group without a key here", request(keyless, bob.id(), std::nullopt), false },
        { "no group", QJsonObject { { QStringLiteral("requester_id"), bob.id() } }, false },
    };
    for (const RequestCase &c : requestCases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that the count belongs to this row alone.
        server.clearReceivedFrames();
        runTask(alice.groups().onRequestGroupKey(c.frame, alice.id(), &alice.socket()));
        flush(alice);
        const QList<QJsonObject> shares = framesFrom(alice.id(), QStringLiteral("share_group_key"));
        ASSERT_EQ(shares.size(), c.answered ? 1 : 0);
        if (!c.answered)
            continue;
        // The answered rows all have Bob as requester, so he can be named directly.
        EXPECT_EQ(shares.first().value(QLatin1String("target_user_id")).toInteger(), bob.id());
        EXPECT_EQ(shares.first().value(QLatin1String("sender_id")).toInteger(), alice.id());
        EXPECT_EQ(shares.first().value(QLatin1String("group_id")).toInteger(), group);
        // Opening with Bob's wrapper and Alice's public key shows that the share was sealed for
        // the requester and holds the group's real key.
        EXPECT_EQ(runTask(bob.groups().keyWrapper().open(
                      shares.first().value(QLatin1String("key_payload")).toString(), alice.publicKey)),
            key);
    }

    // Shares reaching Bob.
    const QString forBob = runTask(alice.groups().keyWrapper().seal(key, bob.publicKey));
    // Correctly sealed for Bob by Dave, so nothing but Dave's lack of membership stands against
    // it.
    const QString fromDave
        = runTask(dave.groups().keyWrapper().seal(GroupKeyWrapper::generateGroupKey(), bob.publicKey));
    // Has the outer form of a key envelope, but inside is the bare key in base64, with no sealing
    // for Bob.
    const QString planted
        = QStringLiteral("GK_E2E:v1:x:") + b64(b64(GroupKeyWrapper::generateGroupKey()).toUtf8());
    const auto share = [&](qint64 groupId, qint64 target, qint64 sender, const QJsonValue &payload) {
        QJsonObject frame { { QStringLiteral("group_id"), groupId },
            { QStringLiteral("target_user_id"), target }, { QStringLiteral("sender_id"), sender } };
        if (!payload.isUndefined())
            frame.insert(QStringLiteral("key_payload"), payload);
        return frame;
    };
    struct ShareCase
    {
        const char *name;
        QJsonObject frame;
    };
    // Bob has no key yet, so accepting any of these would show at once as a stored key. The rows
    // using `forBob` carry a valid envelope and differ from the accepted share in their target or
    // group.
    const std::vector<ShareCase> ignored = {
        { "for someone else", share(group, erin.id(), alice.id(), forBob) },
        { "from no member", share(group, bob.id(), dave.id(), fromDave) },
        { "without a payload", share(group, bob.id(), alice.id(), QJsonValue()) },
        { "without a group", share(0, bob.id(), alice.id(), forBob) },
        { "a key in clear", share(group, bob.id(), alice.id(), planted) },
    };
    int taken = 0;
    // The callback runs when a share is stored, which lets the test tell an ignored share from one
    // taken.
    const auto count = [&taken](const QByteArray &) { ++taken; };
    for (const ShareCase &c : ignored) {
        SCOPED_TRACE(c.name);
        runTask(bob.groups().onShareGroupKey(c.frame, bob.id(), count));
        EXPECT_FALSE(bob.groupKey(group));
        EXPECT_EQ(taken, 0);
    }
    // The same Bob takes a proper share after all the refusals: the earlier frames left nothing
    // behind that blocks it.
    runTask(bob.groups().onShareGroupKey(share(group, bob.id(), alice.id(), forBob), bob.id(), count));
    EXPECT_EQ(bob.groupKey(group), key);
    EXPECT_EQ(taken, 1);

    // The server relays a request only from a member, and only to members.
    wire(bob);
    ASSERT_TRUE(dave.connect());
    QList<QJsonObject> bobRequests;
    // The subscriber is declared after the list its handler fills, so it is destroyed first.
    QObject requestsSeen;
    bob.socket().frames().subscribe(&requestsSeen).onOthers([&bobRequests](const QJsonObject &f) {
        if (f.value(QLatin1String("type")) == QLatin1String("request_group_key"))
            bobRequests.append(f);
    });
    // Dave's second frame and Alice's own are identical in content. Seeing Alice as requester is
    // therefore not enough; that exactly one frame reaches Bob is what shows the other was dropped
    // by its connection.
    runTask(dave.socket().send(request(group, dave.id(), fp)));
    runTask(dave.socket().send(request(group, alice.id(), fp))); // posing as a member
    runTask(alice.socket().send(request(group, alice.id(), fp)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bobRequests.isEmpty(); }, 5000));
    // Once the server has judged all three, a frame it sends bob after them
    // comes after anything it relayed.
    flush(dave);
    flush(alice);
    bool markerSeen = false;
    QObject markerSeer;
    bob.socket().frames().subscribe(&markerSeer).onOthers([&markerSeen](const QJsonObject &f) {
        // Once set it stays set, whatever frames follow the marker.
        markerSeen = markerSeen || f.value(QLatin1String("type")) == QLatin1String("marker");
    });
    server.sendToUser(bob.id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("marker") } });
    ASSERT_TRUE(waitUntil([&] { return markerSeen; }));
    // The wait above ends at the first request; just after the marker can the count be taken as
    // final.
    ASSERT_EQ(bobRequests.size(), 1);
    EXPECT_EQ(bobRequests.first().value(QLatin1String("requester_id")).toInteger(), alice.id());
}

// Three keys are posted in order and imported out of order. The message's age decides which key
// stays, unless the device has asked for a particular key by fingerprint.
TEST_F(GroupKeyExchangeTest, AnOlderKeyFromHistoryNeverReplacesANewerOne)
{
    TestClient &alice = addClient(QStringLiteral("alice"));
    TestClient &bob = addClient(QStringLiteral("bob"));
    const qint64 group = TestGroups::of(server).create(alice.id(), QStringLiteral("team"), { bob.id() });
    const QByteArray oldKey = GroupKeyWrapper::generateGroupKey();
    const QByteArray newKey = GroupKeyWrapper::generateGroupKey();
    const QByteArray latestKey = GroupKeyWrapper::generateGroupKey();
    // Returns the server's reply, which serves as the message to import. Calling it for the old,
    // new and latest key in turn is what gives the messages their age order.
    const auto postKey = [&](const QByteArray &key) {
        const QString envelope = runTask(alice.groups().keyWrapper().seal(key, bob.publicKey));
        return runTask(alice.api().post(QStringLiteral("/send_message"),
                           QJsonObject { { QStringLiteral("group_id"), group },
                               { QStringLiteral("receiver_id"), bob.id() },
                               { QStringLiteral("message_text"), envelope } }))
            .toObject();
    };
    const QJsonObject oldMessage = postKey(oldKey);
    const QJsonObject newMessage = postKey(newKey);
    const QJsonObject latestMessage = postKey(latestKey);
    const auto import = [&](const QJsonObject &m) { return runTask(bob.groups().importKeyMessage(m)); };

    // The newest page first, then paging back.
    EXPECT_EQ(import(newMessage), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), newKey);
    // The older message still reports success, because its key could be opened; the stored key
    // simply stays as it is. The text alone therefore does not tell whether the key was replaced.
    EXPECT_EQ(import(oldMessage), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), newKey);
    // A newer message replaces it.
    EXPECT_EQ(import(latestMessage), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), latestKey);
    // The same rule against the latest key: a message that was once the newest does not win again
    // when it is read a second time.
    EXPECT_EQ(import(newMessage), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), latestKey);

    // A share nobody asked for keeps the stored key; one that answers this
    // device's pending request is taken.
    const QJsonObject share { { QStringLiteral("group_id"), group },
        { QStringLiteral("target_user_id"), bob.id() }, { QStringLiteral("sender_id"), alice.id() },
        { QStringLiteral("key_payload"), runTask(alice.groups().keyWrapper().seal(oldKey, bob.publicKey)) } };
    // The share is valid and comes from a member, yet it is not enough to replace a key that is
    // already there. An empty callback is allowed.
    runTask(bob.groups().onShareGroupKey(share, bob.id(), {}));
    EXPECT_EQ(bob.groupKey(group), latestKey);
    // No socket is given, so nothing is sent, but the request still counts as pending under this
    // fingerprint. The very share that was passed over above is now accepted.
    bob.groups().requestGroupKey(keyFingerprint(oldKey), group, bob.id(), nullptr);
    runTask(bob.groups().onShareGroupKey(share, bob.id(), {}));
    EXPECT_EQ(bob.groupKey(group), oldKey);

    // An old key message that answers a pending request is taken too.
    bob.groups().requestGroupKey(keyFingerprint(newKey), group, bob.id(), nullptr);
    // The same message left the stored key alone a moment ago; the pending request for its
    // fingerprint is the difference.
    EXPECT_EQ(import(newMessage), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), newKey);
}

// Covers the settings page: who may switch encryption on, what gets posted, how a reopened page
// learns the state, and what remains after a failure halfway.
TEST_F(GroupKeyExchangeTest, SwitchingEncryptionOnNeedsTheRightAndSkipsMembersWithoutAKey)
{
    TestClient &alice = addClient(QStringLiteral("alice"));
    TestClient &bob = addClient(QStringLiteral("bob"));
    TestClient &erin = addClient(QStringLiteral("erin"), false);
    const qint64 group
        = TestGroups::of(server).create(alice.id(), QStringLiteral("team"), { bob.id(), erin.id() });
    const QJsonArray members = runTask(alice.api().getGroupMembers(group));
    // The creator and the two invited members, so Erin is in the list even without a key.
    ASSERT_EQ(members.size(), 3);

    // Bob's own entry in the member list decides his rights.
    const auto entryOf = [&](const QString &role, QJsonObject rights) {
        // Puts Bob's id and role beside the given rights, which makes a member list with his entry
        // alone.
        rights.insert(QStringLiteral("id"), bob.id());
        rights.insert(QStringLiteral("role"), role);
        return QJsonArray { rights };
    };
    struct RightCase
    {
        const char *role;
        QJsonObject rights;
        bool allowed;
    };
    // The creator needs no flag. For a member the flag must be the JSON boolean true: the number
    // 1, the string "true" and a different right all leave it off.
    const std::vector<RightCase> rightCases = {
        { "creator", {}, true },
        { "member", { { QStringLiteral("can_edit_info"), true } }, true },
        { "member", { { QStringLiteral("can_edit_info"), 1 } }, false },
        { "member", { { QStringLiteral("can_edit_info"), false } }, false },
        { "member", { { QStringLiteral("can_edit_info"), QStringLiteral("true") } }, false },
        { "member", { { QStringLiteral("can_ban"), true } }, false },
    };
    for (const RightCase &c : rightCases) {
        // A new view per row, so rights from the previous list cannot carry over.
        GroupSettingsScreenView view(*bob.context, settingsOf(group), bob.id());
        view.applyMembers(entryOf(QLatin1String(c.role), c.rights));
        EXPECT_EQ(view.hasRight(QStringLiteral("can_edit_info")), c.allowed) << c.role;
    }

    // Without the right nothing happens but the message.
    GroupSettingsScreenView bobView(*bob.context, settingsOf(group), bob.id());
    // The server's real list, in which Bob is an ordinary member without the right to edit.
    bobView.applyMembers(members);
    QList<QPair<QString, bool>> snacks;
    QObject::connect(
        &bobView, &GroupSettingsScreenView::snackRequested, [&snacks](const QString &text, bool error) {
            snacks.append({ text, error });
        });
    runTask(bobView.enableE2ee());
    EXPECT_EQ(snacks,
        (QList<QPair<QString, bool>> {
            { QStringLiteral("У вас нет прав на включение E2EE шифрования"), true } }));
    EXPECT_FALSE(bob.groupKey(group));
    // The refusal comes before any side effect: no key is made or stored and nothing reaches the
    // server.
    EXPECT_TRUE(TestMessages::of(server).all().isEmpty());

    // Erin has no key: she is skipped and the switch still succeeds.
    GroupSettingsScreenView aliceView(*alice.context, settingsOf(group), alice.id());
    aliceView.applyMembers(members);
    runTask(aliceView.enableE2ee());
    EXPECT_TRUE(aliceView.e2eeEnabled());
    EXPECT_FALSE(aliceView.isLoading());
    const QList<QJsonObject> posted = TestMessages::of(server).all();
    // One key message for Bob and one system event. Erin gets none for want of a public key, and
    // Alice posts none to herself.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.at(0).value(QLatin1String("receiver_id")).toInteger(), bob.id());
    EXPECT_TRUE(posted.at(0).value(QLatin1String("text")).toString().startsWith(kGroupKeyEnvelopeV1Prefix));
    EXPECT_EQ(posted.at(1).value(QLatin1String("message_type")).toString(), QStringLiteral("system_event"));
    EXPECT_EQ(posted.at(1).value(QLatin1String("text")).toString(),
        QStringLiteral("🔒 [Создатель включил сквозное шифрование E2EE для этой группы]"));
    // Bob is not wired in this test, so his key message is imported by hand.
    EXPECT_EQ(runTask(bob.groups().importKeyMessage(posted.at(0))), kKeyReceived);
    EXPECT_EQ(bob.groupKey(group), alice.groupKey(group));

    // A page opened later shows the switch on from the stored key.
    GroupSettingsScreenView reopened(*alice.context, settingsOf(group), alice.id());
    // This view was given no member list; the stored group key alone turns the switch on.
    runTask(reopened.loadGroupKeyFlag());
    EXPECT_TRUE(reopened.e2eeEnabled());

    // A failure on the way is reported, and what was done stays done.
    server.answerWith(QStringLiteral("/send_message"), 500, "{}", -1);
    GroupSettingsScreenView failing(*bob.context, settingsOf(group), bob.id());
    // Bob becomes creator just in this local copy of the list. That gets him past the rights check
    // and on to the posting step, which the server now answers with 500.
    QJsonArray bobAsCreator;
    for (const QJsonValue &member : members) {
        QJsonObject entry = member.toObject();
        if (entry.value(QLatin1String("id")).toInteger() == bob.id())
            entry.insert(QStringLiteral("role"), QStringLiteral("creator"));
        bobAsCreator.append(entry);
    }
    failing.applyMembers(bobAsCreator);
    // The list still holds the refusal from Bob's first view, and the size check below expects one
    // entry.
    snacks.clear();
    QObject::connect(
        &failing, &GroupSettingsScreenView::snackRequested, [&snacks](const QString &text, bool error) {
            snacks.append({ text, error });
        });
    runTask(failing.enableE2ee());
    ASSERT_EQ(snacks.size(), 1);
    // Only the start is compared, since the rest of the text is the error's own detail.
    EXPECT_TRUE(snacks.first().first.startsWith(QStringLiteral("Ошибка активации E2EE: ")));
    EXPECT_TRUE(snacks.first().second);
    EXPECT_FALSE(failing.isLoading());
    // The page shows encryption as off although a key is in the store. A key stored before the
    // failure is not rolled back.
    EXPECT_FALSE(failing.e2eeEnabled());
    EXPECT_TRUE(bob.groupKey(group));
}

// Separates "no key" from "a key that cannot be used". The first sends the text as it is; the
// second must stop the message, or a group believed to be encrypted would get it in clear.
TEST_F(GroupKeyExchangeTest, AGroupWhoseKeyCannotBeReadGetsNoTextInClear)
{
    TestClient &alice = addClient(QStringLiteral("alice"));
    alice.store->put(GroupE2eeManager::keyEntry(5), QStringLiteral("не ключ"));
    // Valid base64 this time, but 31 bytes, one short of a key. The entry for group 5 is no base64
    // at all.
    alice.store->put(GroupE2eeManager::keyEntry(6), b64(QByteArray(31, 'k')));
    for (const qint64 group : { 5, 6 }) {
        SCOPED_TRACE(group);
        // Reading the key yields nothing, just as for a group without an entry, so encryptForGroup
        // cannot go by an empty result and has to throw.
        EXPECT_FALSE(alice.groupKey(group));
        EXPECT_THROW(
            runTask(alice.groups().encryptForGroup(QStringLiteral("секрет"), group)), std::exception);
    }
    // Group 7 has no entry, but with the store unreachable that cannot be known, so the error is
    // passed on and the text is not sent in clear. Once the store is back, the same group gets its
    // plain text.
    alice.store->setUnreachable(true);
    EXPECT_THROW(runTask(alice.groups().encryptForGroup(QStringLiteral("секрет"), 7)), SecureStoreError);
    alice.store->setUnreachable(false);
    // No entry at all: a group that was never encrypted.
    EXPECT_EQ(runTask(alice.groups().encryptForGroup(QStringLiteral("привет"), 7)), QStringLiteral("привет"));
}

} // namespace
