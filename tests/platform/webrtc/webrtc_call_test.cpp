// Two peers of the GStreamer backend in a real call over loopback: codecs,
// DTLS-SRTP and ICE are real, the devices fake.
#include "platform/webrtc/call_fixture.h"
#include "platform/webrtc/turn_server.h"

#include "platform/webrtc/webrtc_types.h"
#include "support/thrown.h"

#include <QElapsedTimer>

using namespace call_test;

namespace {

class WebRtcCall : public CallFixture
{ };

// The address field of a candidate line.
QString addressOf(const IceCandidate &candidate)
{
    return candidate.candidate.value_or(QString()).section(QLatin1Char(' '), 4, 4);
}

TEST_F(WebRtcCall, bothPeersSeeAndHearEachOtherWithStatesInOrderOnTheUiThread)
{
    call();
    EXPECT_TRUE(sees(caller, kCallee.front));
    EXPECT_TRUE(sees(callee, kCaller.front));
    EXPECT_TRUE(hears(caller, kCallee.toneHz)) << peakFrequency(caller.heard());
    EXPECT_TRUE(hears(callee, kCaller.toneHz)) << peakFrequency(callee.heard());

    const QList<PeerConnectionState> expected {PeerConnectionState::Connecting, PeerConnectionState::Connected};
    EXPECT_EQ(caller.states, expected);
    EXPECT_EQ(callee.states, expected);
    EXPECT_TRUE(caller.statesOnUiThread && callee.statesOnUiThread);
    // Each track came with a stream, audio and video alike.
    ASSERT_EQ(callee.tracks.size(), 2);
    for (const TrackEvent &event : callee.tracks) {
        ASSERT_FALSE(event.streams.isEmpty());
        EXPECT_TRUE(event.streams.first()->tracks().contains(event.track));
    }
    // Candidates name their transceiver's media section, and only loopback is used.
    ASSERT_FALSE(caller.candidates.isEmpty());
    for (const IceCandidate &candidate : caller.candidates + callee.candidates) {
        EXPECT_TRUE(candidate.sdpMid.has_value() && !candidate.sdpMid->isEmpty());
        EXPECT_EQ(candidate.sdpMLineIndex, 0);
        EXPECT_EQ(addressOf(candidate), QStringLiteral("127.0.0.1")) << candidate.candidate->toStdString();
    }
}

TEST_F(WebRtcCall, aVoiceCallCarriesNoVideo)
{
    call(videoConstraints(false), videoConstraints(false));
    EXPECT_TRUE(hears(caller, kCallee.toneHz));
    EXPECT_TRUE(hears(callee, kCaller.toneHz));
    EXPECT_TRUE(caller.local->videoTracks().isEmpty());
    for (const TrackEvent &event : callee.tracks + caller.tracks)
        EXPECT_EQ(event.track->kind(), QStringLiteral("audio"));
    EXPECT_TRUE(caller.remoteView->frame().isNull());
}

TEST_F(WebRtcCall, aDisabledMicrophoneSilencesThePeerWithinASecondAndComesBack)
{
    call();
    ASSERT_TRUE(hears(callee, kCaller.toneHz));
    caller.local->audioTracks().first()->setEnabled(false);
    EXPECT_TRUE(hearsSilence(callee)) << rms(callee.heard());
    // The other way is untouched.
    EXPECT_TRUE(hears(caller, kCallee.toneHz));
    caller.local->audioTracks().first()->setEnabled(true);
    EXPECT_TRUE(hears(callee, kCaller.toneHz)) << peakFrequency(callee.heard());
}

TEST_F(WebRtcCall, aDisabledCameraShowsBlackAndThePictureComesBack)
{
    call();
    ASSERT_TRUE(sees(callee, kCaller.front));
    caller.local->videoTracks().first()->setEnabled(false);
    EXPECT_TRUE(sees(callee, Qt::black)) << centreOf(*callee.remoteView).name().toStdString();
    caller.local->videoTracks().first()->setEnabled(true);
    EXPECT_TRUE(sees(callee, kCaller.front));
}

TEST_F(WebRtcCall, theScreenReplacesTheCameraAndBackWithoutANewOffer)
{
    call();
    ASSERT_TRUE(sees(callee, kCaller.front));
    const QString offeredBefore = caller.candidates.isEmpty() ? QString() : *caller.candidates.first().candidate;
    const auto screen = runTask(caller.engine->getDisplayMedia(
        QJsonObject {{QStringLiteral("video"), true}, {QStringLiteral("audio"), false}}));
    std::shared_ptr<RtpSender> videoSender;
    for (const auto &sender : caller.connection->senders()) {
        if (sender->track() && sender->track()->kind() == QLatin1String("video"))
            videoSender = sender;
    }
    ASSERT_TRUE(videoSender);

    runTask(videoSender->replaceTrack(screen->videoTracks().first()));
    EXPECT_EQ(videoSender->track(), screen->videoTracks().first());
    EXPECT_TRUE(sees(callee, kCaller.screen)) << centreOf(*callee.remoteView).name().toStdString();

    runTask(videoSender->replaceTrack(caller.local->videoTracks().first()));
    EXPECT_TRUE(sees(callee, kCaller.front));
    screen->dispose();
    // Still the one negotiation: no track event came again.
    EXPECT_EQ(callee.tracks.size(), 2);
    EXPECT_EQ(caller.connection->connectionState(), PeerConnectionState::Connected);
    Q_UNUSED(offeredBefore);
}

TEST_F(WebRtcCall, switchingTheCameraShowsTheBackCameraToThePeer)
{
    call();
    ASSERT_TRUE(sees(callee, kCaller.front));
    runTask(caller.local->videoTracks().first()->switchCamera());
    EXPECT_TRUE(sees(callee, kCaller.back)) << centreOf(*callee.remoteView).name().toStdString();
    // After the last camera comes the first.
    runTask(caller.local->videoTracks().first()->switchCamera());
    EXPECT_TRUE(sees(callee, kCaller.front));
    EXPECT_EQ(callee.tracks.size(), 2);
}

TEST_F(WebRtcCall, aPeerGoneWithoutClosingIsReportedDisconnectedThenFailed)
{
    GstWebRtcSettings settings = settingsFor(kCaller);
    // Long enough that a loaded machine's late packets are no silence.
    settings.disconnectedAfter = std::chrono::milliseconds(2000);
    settings.failedAfter = std::chrono::milliseconds(4000);
    caller.engine = std::make_unique<GstWebRtcEngine>(settings);
    call();
    // Nothing is said before the peer goes, however long the call.
    ASSERT_TRUE(sees(caller, kCallee.front));
    EXPECT_EQ(caller.states.size(), 2);

    callee.remoteView->dispose();
    callee.connection.reset();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return caller.states.contains(PeerConnectionState::Failed); }, 20000));
    const QList<PeerConnectionState> expected {PeerConnectionState::Connecting, PeerConnectionState::Connected,
        PeerConnectionState::Disconnected, PeerConnectionState::Failed};
    EXPECT_EQ(caller.states, expected);
}

TEST_F(WebRtcCall, aClosedConnectionSaysNothingMore)
{
    GstWebRtcSettings settings = settingsFor(kCallee);
    settings.disconnectedAfter = std::chrono::milliseconds(300);
    callee.engine = std::make_unique<GstWebRtcEngine>(settings);
    call();
    ASSERT_TRUE(sees(caller, kCallee.front));
    const qsizetype statesBefore = caller.states.size();
    const qsizetype candidatesBefore = caller.candidates.size();
    caller.connection->close();
    EXPECT_EQ(caller.connection->connectionState(), PeerConnectionState::Closed);
    // The peer notices the silence, which takes longer than any late signal.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return callee.states.contains(PeerConnectionState::Disconnected); }, 10000));
    EXPECT_EQ(caller.states.size(), statesBefore);
    EXPECT_EQ(caller.candidates.size(), candidatesBefore);
    for (const TrackEvent &event : caller.tracks)
        EXPECT_TRUE(event.track->isEnded());
    EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(caller.connection->createOffer()); }));
}

TEST_F(WebRtcCall, garbageDescriptionsFailTheirOperation)
{
    prepare(caller, videoConstraints());
    const SessionDescription offer = runTask(caller.connection->createOffer());
    const QList<SessionDescription> garbage {
        {QString(), QStringLiteral("offer")},
        {QStringLiteral("hello"), QStringLiteral("offer")},
        {QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"), QStringLiteral("offer")},
        {QStringLiteral("v=0\r\nm=\r\n"), QStringLiteral("offer")},
        {offer.sdp, QStringLiteral("pranswer")},
        {offer.sdp, QStringLiteral("banana")},
    };
    for (const SessionDescription &description : garbage) {
        SCOPED_TRACE(description.sdp.left(40).toStdString() + " / " + description.type.toStdString());
        EXPECT_TRUE(thrown<WebRtcError>([&] {
            auto fresh = runTask(callee.engine->createPeerConnection(loopbackConfiguration()));
            runTask(fresh->setRemoteDescription(description));
        }));
        EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(caller.connection->setRemoteDescription(description)); }));
        EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(caller.connection->setLocalDescription(description)); }));
    }
    // Nor is there an answer without an offer from the peer.
    auto lonely = runTask(callee.engine->createPeerConnection(loopbackConfiguration()));
    EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(lonely->createAnswer()); }));
    // The connection still works after all that.
    runTask(caller.connection->setLocalDescription(offer));
}

TEST_F(WebRtcCall, garbageCandidatesFailTheirOperation)
{
    prepare(caller, videoConstraints());
    prepare(callee, videoConstraints());
    const SessionDescription offer = runTask(caller.connection->createOffer());
    runTask(caller.connection->setLocalDescription(offer));
    const QString good = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");
    // Before the remote description there is nothing to add a candidate to.
    EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(callee.connection->addIceCandidate({good, std::nullopt, 0})); }));
    runTask(callee.connection->setRemoteDescription(offer));

    const QList<IceCandidate> garbage {
        {QStringLiteral("hello"), QStringLiteral("0"), 0},
        {QStringLiteral("candidate:garbage"), QStringLiteral("0"), 0},
        {QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 99999999 typ host"), QStringLiteral("0"), 0},
        {QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ banana"), QStringLiteral("0"), 0},
        {good, QStringLiteral("no-such-mid"), std::nullopt},
        {good, std::nullopt, 99},
        {good, std::nullopt, -1},
        {good, std::nullopt, std::nullopt},
    };
    for (const IceCandidate &candidate : garbage) {
        SCOPED_TRACE(candidate.candidate->toStdString());
        EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(callee.connection->addIceCandidate(candidate)); }));
    }
    // A good one, by mid or by index, and the end of candidates are taken.
    const QString firstMid = offer.sdp.section(QStringLiteral("a=mid:"), 1, 1).section(QLatin1Char('\r'), 0, 0);
    ASSERT_FALSE(firstMid.isEmpty());
    runTask(callee.connection->addIceCandidate({good, firstMid, std::nullopt}));
    runTask(callee.connection->addIceCandidate({QStringLiteral("a=") + good, std::nullopt, 0}));
    runTask(callee.connection->addIceCandidate({QString(), std::nullopt, std::nullopt}));
}

// When in the call's life everything is let go, and in which order: nothing
// may crash, leak or call back (the sanitizers watch).
enum class Stage { SetUp, Gathering, Media };
enum class Order { ConnectionFirst, StreamFirst, RendererFirst, DestroyedUnclosed };

class WebRtcTeardown : public CallFixture, public ::testing::WithParamInterface<std::tuple<Stage, Order>>
{ };

TEST_P(WebRtcTeardown, closeAndDisposeInAnyOrderAtAnyStage)
{
    const auto [stage, order] = GetParam();
    if (stage == Stage::Media) {
        call();
        ASSERT_TRUE(sees(callee, kCaller.front));
    } else {
        prepare(caller, videoConstraints());
        prepare(callee, videoConstraints());
        caller.remoteView->setSource(caller.local);
        if (stage == Stage::Gathering) {
            const SessionDescription offer = runTask(caller.connection->createOffer());
            runTask(caller.connection->setLocalDescription(offer));
            runTask(callee.connection->setRemoteDescription(offer));
            callee.remoteDescriptionSet();
            auto answering = callee.connection->createAnswer();
            Q_UNUSED(answering);
        }
    }
    switch (order) {
    case Order::ConnectionFirst:
        caller.connection->close();
        caller.local->dispose();
        caller.remoteView->dispose();
        break;
    case Order::StreamFirst:
        caller.local->dispose();
        caller.remoteView->dispose();
        caller.connection->close();
        break;
    case Order::RendererFirst:
        caller.remoteView->dispose();
        caller.connection->close();
        caller.local->dispose();
        break;
    case Order::DestroyedUnclosed:
        break;
    }
    caller.remoteView.reset();
    caller.connection.reset();
    caller.local.reset();
    caller.engine.reset();
    // The other side goes on alone, and can be closed as well.
    callee.connection->close();
    EXPECT_EQ(callee.connection->connectionState(), PeerConnectionState::Closed);
}

INSTANTIATE_TEST_SUITE_P(EveryStageAndOrder, WebRtcTeardown,
    ::testing::Combine(::testing::Values(Stage::SetUp, Stage::Gathering, Stage::Media),
        ::testing::Values(Order::ConnectionFirst, Order::StreamFirst, Order::RendererFirst, Order::DestroyedUnclosed)));

// A TURN relay on loopback: with the right credentials each side gathers a
// relayed candidate; with a wrong password none.
class WebRtcTurn : public CallFixture
{
protected:
    static QJsonObject turnConfiguration(quint16 port, const QString &user, const QString &password)
    {
        return QJsonObject {{QStringLiteral("iceServers"),
                                QJsonArray {QJsonObject {
                                    {QStringLiteral("urls"), QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port)},
                                    {QStringLiteral("username"), user}, {QStringLiteral("credential"), password}}}},
            {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")},
            {QStringLiteral("iceTransportPolicy"), QStringLiteral("all")}};
    }

    // Gathers with `configuration`; the candidates seen until `until` holds.
    QList<IceCandidate> gather(
        Peer &peer, const QJsonObject &configuration, const std::function<bool(const QList<IceCandidate> &)> &until)
    {
        auto connection = runTask(peer.engine->createPeerConnection(configuration));
        QList<IceCandidate> candidates;
        QObject::connect(connection.get(), &PeerConnection::iceCandidate, connection.get(),
            [&candidates](const IceCandidate &candidate) { candidates.append(candidate); });
        peer.local = runTask(peer.engine->getUserMedia(videoConstraints(false)));
        runTask(connection->addTrack(peer.local->audioTracks().first(), peer.local));
        runTask(connection->setLocalDescription(runTask(connection->createOffer())));
        EXPECT_TRUE(QTest::qWaitFor([&] { return until(candidates); }, 10000));
        const QList<IceCandidate> seen = candidates;
        connection->close();
        return seen;
    }

    static bool hasRelay(const QList<IceCandidate> &candidates)
    {
        return std::any_of(candidates.cbegin(), candidates.cend(),
            [](const IceCandidate &c) { return c.candidate->contains(QLatin1String(" typ relay")); });
    }
};

TEST_F(WebRtcTurn, eachSideGathersARelayCandidateWithTheRightCredentialsOnly)
{
    if (!TestTurnServer::available())
        GTEST_SKIP() << "turnserver (coturn) is not installed; scripts/install-deps installs it";
    // Credentials with the characters a TURN address must escape.
    const QString user = QStringLiteral("vel@mo/ra");
    const QString password = QStringLiteral("p@ss:w/rd");
    TestTurnServer turn(user, password);
    ASSERT_TRUE(turn.start()) << turn.log().toStdString();

    for (Peer *peer : {&caller, &callee}) {
        const QList<IceCandidate> candidates
            = gather(*peer, turnConfiguration(turn.port(), user, password), &WebRtcTurn::hasRelay);
        EXPECT_TRUE(hasRelay(candidates)) << turn.log().toStdString();
        peer->local->dispose();
    }

    // With a wrong password the server refuses the allocation, and no relayed
    // candidate comes.
    const qsizetype logBefore = turn.log().size();
    const QList<IceCandidate> refused
        = gather(caller, turnConfiguration(turn.port(), user, QStringLiteral("wrong")), [&](const auto &) {
              return turn.log().mid(logBefore).contains(QLatin1String("401"));
          });
    EXPECT_FALSE(hasRelay(refused));
}

} // namespace
