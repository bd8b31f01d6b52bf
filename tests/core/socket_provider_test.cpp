/*
 * Drives a real SocketProvider against a test server in the same process and checks when it
 * connects, pings, gives up, backs off and stops. The session comes from two places, the user id
 * in the preferences and the login token in the secure store, and tests change either one to steer
 * the provider. What the provider publishes is collected in a frame list, while the server counts
 * sockets and records what it receives, so both ends can be compared. Sockets and timers move just
 * while a wait helper or runTask runs the event loop.
 */
#include "core/net/socket_provider.h"

#include "core/async/system_clock.h"
#include "platform/connectivity.h"
#include "platform/incoming_call_ui.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The client's timers, fifty times faster (the back-off ten times).
SocketTimings fastTimings()
{
    SocketTimings t;
    t.pingIntervalMs = 300;
    t.pongTimeoutMs = 200;
    t.baseDelayMs = 100;
    // With the floor at the base delay and the cap at sixteen times the base, the back-off runs
    // through 100, 200, 400, 800 and 1600 ms and then stays there.
    t.minDelayMs = 100;
    t.maxDelayMs = 1600;
    t.handshakeTimeoutMs = 3000;
    return t;
}

QJsonObject frame(const QString &type)
{
    return QJsonObject { { QStringLiteral("type"), type } };
}

// Gives each test a running server with two accounts, the first of them signed in, and in-memory
// platform services. The provider is a local variable of each test, so it is destroyed before the
// services it was given and before the list its subscriber appends to.
class SocketProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        alice = server.createUser(QStringLiteral("alice"));
        bob = server.createUser(QStringLiteral("bob"));
        // The id and the token are both needed: without either one the provider ends up
        // disconnected, as later tests show.
        prefs.setInt(QStringLiteral("myId"), alice.id);
        secure.put(QStringLiteral("jwt_token"), alice.token);
    }

    // A started provider with one subscriber that keeps every frame. The
    // subscriber comes after the start, which already published "connecting".
    std::unique_ptr<SocketProvider> makeProvider(SocketTimings timings = fastTimings())
    {
        auto provider = std::make_unique<SocketProvider>(
            ServerConfig::forOrigin(server.origin()), prefs, secure, clock, &connectivity, &calls, timings);
        // The middle of the jitter range leaves the nominal delay unchanged, so tests can compare
        // exact values such as 400 ms for the third wait.
        provider->setRandomSource([] { return 0.5; }); // no jitter
        provider->start();
        provider->frames().subscribe(provider.get()).onOthers([this](const QJsonObject &f) {
            frames.append(f);
        });
        return provider;
    }

    // Returns the connection changes in the order they were published. Repeats are kept: a lost
    // channel gives one false for the disconnect and another for the new attempt.
    QList<bool> statusEvents() const
    {
        QList<bool> out;
        for (const QJsonObject &f : frames) {
            if (f.value("type") == QLatin1String("connection_status"))
                out.append(f.value("connected").toBool());
        }
        return out;
    }

    QList<QJsonObject> framesOfType(const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &f : frames) {
            if (f.value("type").toString() == type)
                out.append(f);
        }
        return out;
    }

    // Counts pings as the server saw them, for all users together. Tests also use a rise in this
    // number as a measure of time: once another ping has come in, a stray connection attempt would
    // have shown up too.
    int pingsReceived() const
    {
        int count = 0;
        for (const auto &[user, f] : server.receivedFrames()) {
            if (f.value("type") == QLatin1String("ping"))
                ++count;
        }
        return count;
    }

    // Runs the event loop until the state is connected or the time is up. It returns at once if
    // the provider has not noticed a loss yet, so after dropping sockets a test first waits for
    // some sign of the drop.
    static bool waitConnected(SocketProvider &p, int ms = 5000)
    {
        return QTest::qWaitFor([&p] { return p.state() == SocketConnectionState::connected; }, ms);
    }

    TestServer server;
    TestServer::CreatedUser alice;
    TestServer::CreatedUser bob;
    SystemClock clock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    // Network changes come from the tests' own calls to setKinds, so the machine's real network
    // plays no part.
    ManualConnectivity connectivity;
    MemoryIncomingCallUi calls;
    QList<QJsonObject> frames;
};

TEST_F(SocketProviderTest, CountsAsConnectedOnlyOnceTheHandshakeCompleted)
{
    int connectedMoments = 0;
    auto provider = makeProvider();
    // Hooking up this signal after the start loses nothing: the handshake needs the event loop,
    // which does not run before waitConnected.
    QObject::connect(provider.get(), &SocketProvider::connected, [&connectedMoments] { ++connectedMoments; });
    // The channel exists but its handshake has not run yet.
    EXPECT_EQ(provider->state(), SocketConnectionState::connecting);
    EXPECT_EQ(connectedMoments, 0);

    ASSERT_TRUE(waitConnected(*provider));
    EXPECT_EQ(connectedMoments, 1);
    EXPECT_EQ(server.socketCount(alice.id), 1);
    EXPECT_EQ(provider->attemptCount(), 0);
    EXPECT_EQ(statusEvents(), (QList<bool> { true }));
    EXPECT_EQ(toString(provider->state()), QString("SocketConnectionState.connected"));
}

TEST_F(SocketProviderTest, PingsOnItsIntervalAndAnyFrameAnswersThem)
{
    QList<qint64> pingTimes;
    // Hides the fixture's clock of the same name for the rest of this test.
    QElapsedTimer clock;
    clock.start();
    QObject scope; // ends the connections below before the locals they use
    QObject::connect(&server, &TestServer::frameReceived, &scope, [&](qint64, const QJsonObject &f) {
        if (f.value("type") == QLatin1String("ping")) {
            pingTimes.append(clock.elapsed());
            EXPECT_TRUE(f.value("timestamp").isDouble());
        }
    });
    auto provider = makeProvider();
    qint64 connectedAt = -1;
    QObject::connect(provider.get(), &SocketProvider::connected, &scope, [&] { connectedAt = clock.elapsed(); });
    ASSERT_TRUE(waitConnected(*provider));
    ASSERT_GE(connectedAt, 0);
    ASSERT_TRUE(waitUntil([&] { return pingTimes.size() >= 4; }));
    // A fifth ping may already be there when the wait notices the fourth. The bound below takes
    // 270 ms for each 300 ms interval, so the first ping may not come before 270 ms after the
    // connection and the fourth not before 1080 ms.
    ASSERT_LE(pingTimes.size(), 5);
    // Never more often than the interval: the n-th ping comes at least n
    // intervals after the connection (less a coarse timer's 5 % and a margin). A busy
    // machine only makes pings come later, so this holds under any load.
    for (int n = 0; n < pingTimes.size(); ++n)
        EXPECT_GE(pingTimes[n] - connectedAt, (n + 1) * 270) << "ping " << n;

    // No pong any more, but another frame after each ping keeps the channel.
    server.setAnswerPings(false);
    // The server replies from inside its own ping handler, so a frame that is no pong follows each
    // ping well within the 200 ms wait.
    QObject::connect(&server, &TestServer::frameReceived, &scope, [this](qint64 from, const QJsonObject &f) {
        if (f.value("type") == QLatin1String("ping"))
            server.sendToUser(from, frame(QStringLiteral("typing")));
    });
    // Three pings without a pong, each outliving the pong wait.
    const qsizetype typingBefore = framesOfType(QStringLiteral("typing")).size();
    ASSERT_TRUE(waitUntil([&] { return framesOfType(QStringLiteral("typing")).size() >= typingBefore + 3; }));
    // If a typing frame did not count as an answer, the pong wait would have dropped the channel
    // after the first ping, and a second socket would show here.
    EXPECT_EQ(server.socketsAccepted(), 1);
    EXPECT_EQ(statusEvents(), (QList<bool> { true }));
    EXPECT_GE(framesOfType(QStringLiteral("typing")).size(), 3);
}

TEST_F(SocketProviderTest, ASilentServerIsDroppedAfterThePongWaitAndItsChannelClosed)
{
    // Switched off before the provider exists, so that even its first ping stays unanswered.
    server.setAnswerPings(false);
    // The ping carries the client's clock at sending: the wait is measured
    // from there, not from when a busy event loop let the server see it.
    qint64 firstPingSent = -1;
    QObject scope;
    QObject::connect(&server, &TestServer::frameReceived, &scope, [&](qint64, const QJsonObject &f) {
        if (f.value("type") == QLatin1String("ping") && firstPingSent < 0)
            firstPingSent = qint64(f.value("timestamp").toDouble());
    });
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    // The first ping is due about 300 ms after the connection and its wait runs 200 ms, so the
    // drop comes after roughly half a second. The disconnected state then lasts just for the 100
    // ms back-off, and the wait has to catch it within that time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->state() == SocketConnectionState::disconnected; }, 3000));
    const qint64 dropped = clock.nowMs();
    ASSERT_GT(firstPingSent, 0);
    // 200 ms, less what a coarse timer may fire early.
    EXPECT_GE(dropped - firstPingSent, 180);
    EXPECT_EQ(provider->lastReconnectDelayMs(), 100);

    // It comes back on a new channel; the old one is closed, so nothing
    // arrives twice.
    server.setAnswerPings(true);
    ASSERT_TRUE(waitConnected(*provider));
    EXPECT_EQ(server.socketsAccepted(), 2);
    // The new socket can be up while the server still counts the old one, so the close gets time
    // to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.socketCount(alice.id) == 1; }, 2000));
    server.sendToUser(alice.id, frame(QStringLiteral("probe")));
    // A second copy would come before a frame sent after it.
    server.sendToUser(alice.id, frame(QStringLiteral("after")));
    ASSERT_TRUE(waitUntil([&] { return !framesOfType(QStringLiteral("after")).isEmpty(); }));
    EXPECT_EQ(framesOfType(QStringLiteral("probe")).size(), 1);
}

TEST_F(SocketProviderTest, RefusedHandshakesBackOffExponentiallyAndASuccessResetsIt)
{
    QList<int> delays;
    QList<qint64> attemptsAt;
    QElapsedTimer clock;
    clock.start();
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    // Drops the event of the first connection, so that a true found later would mean that a
    // refused attempt had counted as a success.
    frames.clear();

    QObject::connect(
        provider.get(), &SocketProvider::reconnectScheduled, [&delays](int ms) { delays.append(ms); });
    QObject::connect(provider.get(), &SocketProvider::stateChanged, [&](SocketConnectionState s) {
        if (s == SocketConnectionState::connecting)
            attemptsAt.append(clock.elapsed());
    });
    server.setSocketsRefused(true);
    // Refusal is already on when the sockets go, so no retry can succeed and the delays keep
    // growing.
    server.dropAllSockets();
    ASSERT_TRUE(QTest::qWaitFor([&delays] { return delays.size() >= 6; }, 10000));
    // Each delay is twice the one before until the cap: the fifth is 100 * 16 = 1600, and the
    // sixth would be 3200 but stays at 1600.
    EXPECT_EQ(delays.mid(0, 6), (QList<int> { 100, 200, 400, 800, 1600, 1600 }));
    EXPECT_FALSE(statusEvents().contains(true));
    // Six delays imply five attempts, because the sixth delay is scheduled when the fifth attempt
    // has failed.
    ASSERT_GE(attemptsAt.size(), 5);
    // Each attempt waited its delay (the timers do not fire early).
    EXPECT_GE(attemptsAt[4] - attemptsAt[3], 760);

    server.setSocketsRefused(false);
    ASSERT_TRUE(waitConnected(*provider, 5000));
    EXPECT_EQ(provider->attemptCount(), 0);
    // Emptied so that first() is the delay after the new drop. A value of 100 instead of 1600
    // shows that the success started the back-off over.
    delays.clear();
    server.dropAllSockets();
    ASSERT_TRUE(QTest::qWaitFor([&delays] { return !delays.isEmpty(); }, 3000));
    EXPECT_EQ(delays.first(), 100);
}

TEST(SocketProviderDelays, FollowTheBackOffTableWithItsJitter)
{
    const SocketTimings t; // the client's own timings
    // The jitter reaches 15 % to either side of the nominal delay: attempt 1 has 2000 ms and so
    // ranges from 1700 to 2299. Attempt 0 would begin at 850, but the floor lifts it to 1000. The
    // 30000 cap is applied before the jitter, which is why late attempts can still reach 34499.
    const double lowest = 0.0;
    // Just under 1: attempt 1 then comes to a hair below 2300 and is cut to 2299.
    const double highest = 0.9999999;
    const struct
    {
        int attempt;
        int min;
        int max;
    } table[] = {
        { 0, 1000, 1149 },
        { 1, 1700, 2299 },
        { 2, 3400, 4599 },
        { 3, 6800, 9199 },
        { 4, 13600, 18399 },
        { 5, 25500, 34499 },
        { 6, 25500, 34499 },
        { 40, 25500, 34499 },
        { 1000, 25500, 34499 },
    };
    for (const auto &row : table) {
        EXPECT_EQ(SocketProvider::reconnectDelay(row.attempt, lowest, t), row.min) << row.attempt;
        EXPECT_EQ(SocketProvider::reconnectDelay(row.attempt, highest, t), row.max) << row.attempt;
        // The midpoint gives the bare back-off. A shift of 5 yields 32000, already above the 30000
        // cap, and stopping there keeps attempts 40 and 1000 from shifting an int past its width.
        EXPECT_EQ(SocketProvider::reconnectDelay(row.attempt, 0.5, t),
            std::min(30000, 1000 << std::min(row.attempt, 5)));
    }
}

TEST_F(SocketProviderTest, ReconnectsAfterTheServerRestartsWithEventsInOrder)
{
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    server.dropAllSockets();
    // Waiting for the second socket comes first, because right after the drop the provider may
    // still report connected and waitConnected would return too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.socketsAccepted() == 2; }, 3000));
    ASSERT_TRUE(waitConnected(*provider));
    // The two false entries belong to one loss: the first for the disconnect, the second for the
    // attempt that followed.
    EXPECT_EQ(statusEvents(), (QList<bool> { true, false, false, true }));

    // Kept so that the restarted server listens where the provider's fixed origin still points.
    const quint16 port = server.port();
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->state() != SocketConnectionState::connected; }, 3000));
    // A few refused attempts while the port is closed.
    ASSERT_TRUE(waitUntil([&] { return provider->attemptCount() >= 2; }));
    server.start(port);
    ASSERT_TRUE(waitConnected(*provider, 5000));
    // A stray attempt would have come in before the next ping does.
    const int pings = pingsReceived();
    ASSERT_TRUE(waitUntil([&] { return pingsReceived() > pings; }));
    EXPECT_EQ(server.socketCount(alice.id), 1);
    // Three over the server's whole life: the first connection, the one after the drop and the one
    // after the restart. The count carries on across stop and start, and attempts against the
    // closed port do not add to it.
    EXPECT_EQ(server.socketsAccepted(), 3);
    EXPECT_EQ(statusEvents().last(), true);
}

TEST_F(SocketProviderTest, NeverOpensASecondConnectionForTheSameUser)
{
    auto provider = makeProvider();
    // This call and the ones that follow, a repeat once connected, a session check, a network
    // change and a new subscriber, can each start a connection when there is none. Here they must
    // leave the existing one alone.
    provider->connectAs(alice.id); // while connecting
    ASSERT_TRUE(waitConnected(*provider));
    provider->connectAs(alice.id);
    runTask(provider->connectIfSession());
    connectivity.setKinds({ QStringLiteral("wifi") }); // network "back" while connected
    QObject other;
    provider->frames().subscribe(&other).onOthers([](const QJsonObject &) {});
    // A second connection would have come in before the next ping does.
    const int pings = pingsReceived();
    ASSERT_TRUE(waitUntil([&] { return pingsReceived() > pings; }));
    EXPECT_EQ(server.socketsAccepted(), 1);
    EXPECT_EQ(provider->state(), SocketConnectionState::connected);

    // Another user: the channel is replaced, and what the old one still
    // carries reaches no one.
    secure.put(QStringLiteral("jwt_token"), bob.token);
    // The new token has to be in the secure store before this call, which passes just the user id.
    provider->connectAs(bob.id);
    // Sent while the old socket may still be open on the server's side, which is the moment a
    // frame could leak into the next user's session.
    server.sendToUser(alice.id, frame(QStringLiteral("stale")));
    ASSERT_TRUE(waitConnected(*provider));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.socketCount(alice.id) == 0; }, 2000));
    EXPECT_EQ(server.socketCount(bob.id), 1);
    server.sendToUser(bob.id, frame(QStringLiteral("fresh")));
    // With the old socket gone and a later frame delivered, a stale one would have arrived by now.
    ASSERT_TRUE(waitUntil([&] { return !framesOfType(QStringLiteral("fresh")).isEmpty(); }));
    EXPECT_TRUE(framesOfType(QStringLiteral("stale")).isEmpty());
    EXPECT_EQ(provider->userId(), bob.id);
}

TEST_F(SocketProviderTest, FramesThatAreNoJsonObjectAreDroppedAndTheChannelStays)
{
    LogCapture log;
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    // Three sorts of unusable text: no JSON at all, an array and a bare number. They go out ahead
    // of the valid message on the same socket, so its arrival proves that they have been handled.
    server.sendTextToUser(alice.id, QStringLiteral("not json"));
    server.sendTextToUser(alice.id, QStringLiteral("[1,2]"));
    server.sendTextToUser(alice.id, QStringLiteral("42"));
    server.sendToUser(alice.id, QJsonObject { { "type", "message" }, { "id", 9 } });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !framesOfType(QStringLiteral("message")).isEmpty(); }, 2000));
    EXPECT_EQ(frames.size(), 2); // the "connected" event and the message
    EXPECT_EQ(framesOfType(QStringLiteral("message")).first().value("id").toInt(), 9);
    EXPECT_EQ(provider->state(), SocketConnectionState::connected);
    EXPECT_EQ(server.socketsAccepted(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("SocketProvider: Ошибка парсинга WS-пакета")));
}

TEST_F(SocketProviderTest, ACallHangupEndsTheNativeCallScreensBeforeSubscribersSeeIt)
{
    IncomingCallRequest ringing;
    ringing.id = QStringLiteral("call-1");
    // A call is on screen before the hangup arrives; otherwise an empty list of active calls would
    // prove nothing.
    runTask(calls.showIncomingCall(ringing));
    bool endedFirst = false;
    auto provider = makeProvider();
    QObject subscriber;
    // The handler looks at the call screens at the moment the frame is delivered. A check after
    // the wait below could not tell which of the two came first.
    provider->frames().subscribe(&subscriber).onOthers([&](const QJsonObject &f) {
        if (f.value("type") == QLatin1String("call_hangup"))
            endedFirst = calls.activeCalls().isEmpty() && calls.endAllCount() == 1;
    });
    ASSERT_TRUE(waitConnected(*provider));
    server.sendToUser(alice.id, QJsonObject { { "type", "call_hangup" }, { "call_id", "call-1" } });
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !framesOfType(QStringLiteral("call_hangup")).isEmpty(); }, 2000));
    EXPECT_TRUE(endedFirst);

    // A failing call screen does not keep the frame from the subscribers.
    calls.setFailing(true);
    server.sendToUser(alice.id, QJsonObject { { "type", "call_hangup" }, { "call_id", "call-2" } });
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return framesOfType(QStringLiteral("call_hangup")).size() == 2; }, 2000));
}

TEST_F(SocketProviderTest, SendConnectsFirstWhenNeeded)
{
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    EXPECT_TRUE(runTask(provider->send(QJsonObject { { "type", "typing" }, { "receiver_id", bob.id } })));

    provider->disconnect();
    EXPECT_EQ(provider->state(), SocketConnectionState::disconnected);
    // Disconnecting also forgets the user, so the next send has to look up the account in the
    // preferences again.
    EXPECT_FALSE(provider->userId());
    // The task ends with true after the new channel is up, which is why the state can be checked
    // right away without another wait.
    EXPECT_TRUE(runTask(provider->send(QJsonObject { { "type", "delivered_ack" }, { "message_id", 3 } })));
    EXPECT_EQ(provider->state(), SocketConnectionState::connected);
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.receivedFrames().size() >= 2; }, 2000));
    QStringList types;
    // Pings may fall between the two frames and are left out of the type list, but they too must
    // come from the same user.
    for (const auto &[user, f] : server.receivedFrames()) {
        if (f.value("type") != QLatin1String("ping"))
            types.append(f.value("type").toString());
        EXPECT_EQ(user, alice.id);
    }
    EXPECT_EQ(types, (QStringList { "typing", "delivered_ack" }));

    // Signed out: nothing to connect as, the frame is not sent.
    provider->disconnect();
    prefs.remove(QStringLiteral("myId"));
    EXPECT_FALSE(runTask(provider->send(frame(QStringLiteral("typing")))));
    EXPECT_EQ(provider->state(), SocketConnectionState::disconnected);
}

TEST_F(SocketProviderTest, WithoutALoginTokenItStopsAndDoesNotRetry)
{
    // The user id stays in the preferences, so the start gets as far as looking for the token and
    // stops there.
    runTask(secure.remove(QStringLiteral("jwt_token")));
    LogCapture log;
    auto provider = makeProvider();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->state() == SocketConnectionState::disconnected; }, 2000));
    EXPECT_FALSE(provider->isReconnectPending());
    EXPECT_TRUE(log.contains(QStringLiteral("SocketProvider: JWT токен отсутствует. Подключение прервано.")));
    // Lets queued events run, so that an attempt still waiting in the queue would reach the server
    // before the zero is checked.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.socketsAccepted(), 0);
    // With the token back, the one connection it makes is the first the server saw.
    secure.put(QStringLiteral("jwt_token"), alice.token);
    runTask(provider->connectIfSession());
    ASSERT_TRUE(waitConnected(*provider));
    EXPECT_EQ(server.socketsAccepted(), 1);
}

TEST_F(SocketProviderTest, TheNetworkComingBackReconnectsAtOnce)
{
    SocketTimings slow = fastTimings();
    // Base, floor and cap are all 20 s, so a connection within the 3 s allowed below cannot come
    // from the reconnect timer.
    slow.baseDelayMs = 20000;
    slow.minDelayMs = 20000;
    slow.maxDelayMs = 20000;
    server.setSocketsRefused(true);
    auto provider = makeProvider(slow);
    // The handshake has to fail first, so that a long reconnect wait is running when the network
    // events come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isReconnectPending(); }, 3000));
    server.setSocketsRefused(false);

    // Neither "none" nor an empty list counts as a network, so both leave the provider waiting.
    connectivity.setKinds({ QStringLiteral("none") });
    connectivity.setKinds({});
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(provider->state(), SocketConnectionState::disconnected);

    connectivity.setKinds({ QStringLiteral("ethernet"), QStringLiteral("wifi") });
    // Checked before the event loop runs again: the counter is reset within the setKinds call
    // itself, and a later failure would begin at the shortest delay.
    EXPECT_EQ(provider->attemptCount(), 0);
    ASSERT_TRUE(waitConnected(*provider, 3000)); // long before the 20 s reconnect
    // The 20 s timer is cancelled as well, not left to fire into a live channel.
    EXPECT_FALSE(provider->isReconnectPending());
}

TEST_F(SocketProviderTest, AProviderStaysIdleUntilStartedEvenWithASessionAndASubscriber)
{
    // Built by hand because makeProvider would call start.
    SocketProvider provider(
        ServerConfig::forOrigin(server.origin()), prefs, secure, clock, &connectivity, &calls, fastTimings());
    provider.frames().subscribe(&provider).onOthers([](const QJsonObject &) {});
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(provider.state(), SocketConnectionState::disconnected);
    EXPECT_FALSE(provider.userId().has_value());

    provider.start();
    ASSERT_TRUE(waitConnected(provider));
    EXPECT_EQ(provider.userId(), alice.id);
}

TEST_F(SocketProviderTest, TheFirstSubscriberStartsTheConnect)
{
    // Without an id the start finds no session and the provider stays idle, which leaves the
    // connecting to the subscriber added further down.
    prefs.remove(QStringLiteral("myId"));
    SocketProvider provider(
        ServerConfig::forOrigin(server.origin()), prefs, secure, clock, &connectivity, &calls, fastTimings());
    provider.start();
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(provider.state(), SocketConnectionState::disconnected);

    prefs.setInt(QStringLiteral("myId"), alice.id);
    provider.frames().subscribe(&provider).onOthers([](const QJsonObject &) {});
    ASSERT_TRUE(waitConnected(provider));
    EXPECT_EQ(server.socketCount(alice.id), 1);
}

TEST_F(SocketProviderTest, AfterDisposeNothingIsPublishedOrReconnected)
{
    auto provider = makeProvider();
    ASSERT_TRUE(waitConnected(*provider));
    // The count must stay at this value, so even the disconnect that dispose causes may not be
    // published as a status frame.
    const qsizetype seen = frames.size();
    provider->dispose();
    EXPECT_TRUE(provider->isDisposed());
    EXPECT_EQ(provider->state(), SocketConnectionState::disconnected);
    // A frame from the server, a network change and an explicit connect each try to wake the
    // disposed provider.
    server.sendToUser(alice.id, frame(QStringLiteral("message")));
    connectivity.setKinds({ QStringLiteral("wifi") });
    provider->connectAs(alice.id);
    ASSERT_TRUE(waitUntil([&] { return server.socketCount(alice.id) == 0; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(frames.size(), seen);
    EXPECT_FALSE(provider->isReconnectPending());
    EXPECT_EQ(server.socketCount(alice.id), 0);
    // A send on a disposed provider ends with false instead of waiting for a channel that will not
    // come.
    EXPECT_FALSE(runTask(provider->send(frame(QStringLiteral("typing")))));
}

TEST_F(SocketProviderTest, ASendWaitingForTheChannelEndsWhenTheProviderGoes)
{
    auto provider = makeProvider();
    ASSERT_EQ(provider->state(), SocketConnectionState::connecting);
    // The task is already under way and waits for the handshake, which cannot finish because no
    // event loop runs before the reset.
    auto pending = provider->send(frame(QStringLiteral("typing")));
    // Destroying the provider must end the waiting send with false. A task left suspended would
    // hang runTask, and one that went on with the old provider would use freed memory.
    provider.reset();
    EXPECT_FALSE(runTask(std::move(pending)));
}

TEST_F(SocketProviderTest, TheTokenNeverReachesTheLog)
{
    LogCapture log;
    // With this token the handshake fails, so the failure gets logged while the URL in use carries
    // a token.
    secure.put(QStringLiteral("jwt_token"), TestAccounts::forgeToken(alice.id));
    auto provider = makeProvider();
    // A delay above zero means that the first attempt has failed and a retry is scheduled; just
    // then is the working token put in place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->lastReconnectDelayMs() > 0; }, 3000));
    secure.put(QStringLiteral("jwt_token"), alice.token);
    ASSERT_TRUE(waitConnected(*provider, 5000));
    EXPECT_TRUE(log.contains(QStringLiteral("SocketProvider: Сбой в WSS канале")));
    for (const QString &line : log.lines()) {
        // Searching for the middle part alone also finds a token that was logged without its
        // beginning or its end.
        EXPECT_FALSE(line.contains(alice.token.section(u'.', 1, 1))) << line.toStdString();
        // Catches a token inside a logged URL: an encoded JWT header begins with these two
        // letters.
        EXPECT_FALSE(line.contains(QStringLiteral("token=ey"))) << line.toStdString();
    }
}

} // namespace
