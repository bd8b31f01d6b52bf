// The WebRTC layer's readings of what a web page would pass it, and the
// in-memory backend the call state's tests drive.
#include "platform/webrtc/media_constraints.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/memory_web_rtc_engine.h"
#include "platform/webrtc/rtc_configuration.h"
#include "platform/webrtc/webrtc_types.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(RtcConfiguration, iceServersMapToWebrtcbinsStunAndTurnAddresses)
{
    struct Case
    {
        const char *name;
        const char *configuration;
        QString stun;
        QStringList turn;
    };
    const QList<Case> cases {
        {"urls as text", R"({"iceServers": [{"urls": "stun:stun.example.org:19302"}]})",
            QStringLiteral("stun://stun.example.org:19302"), {}},
        {"urls as a list, two STUN servers: the first counts",
            R"({"iceServers": [{"urls": ["stun:a.example.org:19302", "stun:b.example.org:19302"]},
                               {"urls": "stun:c.example.org"}]})",
            QStringLiteral("stun://a.example.org:19302"), {}},
        {"a STUN server without a port", R"({"iceServers": [{"urls": "stun:[::1]"}]})",
            QStringLiteral("stun://[::1]:3478"), {}},
        {"turn and turns with @ : / in the credentials",
            R"({"iceServers": [{"urls": ["turn:turn.example.org:3478?transport=udp", "turns:turn.example.org"],
                                "username": "1700000000:user@host/x", "credential": "p@ss:w/rd%"}]})",
            QString(),
            {QStringLiteral("turn://1700000000%3Auser%40host%2Fx:p%40ss%3Aw%2Frd%25@turn.example.org:3478?transport=udp"),
                QStringLiteral("turns://1700000000%3Auser%40host%2Fx:p%40ss%3Aw%2Frd%25@turn.example.org:5349")}},
        {"a TURN server without credentials is skipped",
            R"({"iceServers": [{"urls": "turn:turn.example.org"}, {"urls": "stun:s.example.org:1"}]})",
            QStringLiteral("stun://s.example.org:1"), {}},
        {"another scheme is skipped", R"({"iceServers": [{"urls": ["http://example.org", "stuns:s.example.org"]}]})",
            QString(), {}},
        {"an entry without urls is skipped", R"({"iceServers": [{"username": "u", "credential": "c"}, {}]})",
            QString(), {}},
        {"a malformed address is skipped", R"({"iceServers": [{"urls": ["stun:", "stun:host:99999", "stun:a@b"]}]})",
            QString(), {}},
        {"no servers", R"({"sdpSemantics": "unified-plan", "iceTransportPolicy": "all"})", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RtcConfiguration parsed = RtcConfiguration::parse(json(c.configuration));
        EXPECT_EQ(parsed.stunServer, c.stun);
        EXPECT_EQ(parsed.turnServers, c.turn);
        EXPECT_FALSE(parsed.relayOnly);
    }
}

TEST(RtcConfiguration, policyAndSemanticsAreCheckedAndCredentialsNeverLogged)
{
    EXPECT_TRUE(RtcConfiguration::parse(json(R"({"iceTransportPolicy": "relay"})")).relayOnly);
    for (const char *bad : {R"({"sdpSemantics": "plan-b"})", R"({"sdpSemantics": 1})",
             R"({"iceTransportPolicy": "none"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(thrown<WebRtcError>([&] { RtcConfiguration::parse(json(bad)); }));
    }
    LogCapture log;
    RtcConfiguration::parse(json(R"({"iceServers": [{"urls": ["stun:a:1", "stun:b:2", "ftp:x"],
        "username": "secret-user", "credential": "secret-pass"}, {"urls": "turn:t", "credential": "secret-pass"}]})"));
    EXPECT_GE(log.lines().size(), 3);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("secret"))) << line.toStdString();
}

TEST(MediaConstraints, readsTheFormsAPageWrites)
{
    const MediaConstraints first = MediaConstraints::parse(json(R"({
        "audio": {"echoCancellation": true, "noiseSuppression": false, "autoGainControl": true},
        "video": {"facingMode": "user", "width": 1280, "height": {"ideal": 720}, "frameRate": {"exact": 15}}})"));
    ASSERT_TRUE(first.audio && first.video);
    EXPECT_TRUE(first.audio->echoCancellation);
    EXPECT_FALSE(first.audio->noiseSuppression);
    EXPECT_EQ(first.video->width, 1280);
    EXPECT_EQ(first.video->height, 720);
    EXPECT_EQ(first.video->frameRate, 15);

    const MediaConstraints voice = MediaConstraints::parse(json(R"({"audio": true, "video": false})"));
    ASSERT_TRUE(voice.audio);
    EXPECT_TRUE(voice.audio->echoCancellation && voice.audio->noiseSuppression && voice.audio->autoGainControl);
    EXPECT_FALSE(voice.video);

    for (const char *bad : {R"({"audio": false, "video": false})", R"({})", R"({"audio": "yes"})",
             R"({"video": {"width": "wide"}})", R"({"video": {"width": -5}})", R"({"video": {"facingMode": 3}})",
             R"({"audio": {"noiseSuppression": "on"}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(thrown<WebRtcError>([&] { MediaConstraints::parse(json(bad)); }));
    }
}

TEST(MemoryWebRtcEngine, recordsEveryOperationInOrderAndFailsWhatItIsToldTo)
{
    MemoryWebRtcEngine engine;
    auto connection = runTask(engine.createPeerConnection(json(R"({"sdpSemantics": "unified-plan"})")));
    const auto stream = runTask(engine.getUserMedia(json(R"({"audio": true, "video": {"facingMode": "user"}})")));
    for (const auto &track : stream->tracks())
        runTask(connection->addTrack(track, stream));
    runTask(connection->setLocalDescription(runTask(connection->createOffer())));
    stream->audioTracks().first()->setEnabled(false);

    engine.setFailing(QStringLiteral("createAnswer"));
    EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(connection->createAnswer()); }));
    engine.setFailing(QStringLiteral("createAnswer"), false);

    QList<PeerConnectionState> states;
    QObject::connect(connection.get(), &PeerConnection::connectionStateChanged, connection.get(),
        [&states](PeerConnectionState state) { states.append(state); });
    auto *memory = engine.connections().first().get();
    memory->fireConnectionState(PeerConnectionState::Connected);
    connection->close();
    memory->fireConnectionState(PeerConnectionState::Failed);
    stream->dispose();

    EXPECT_EQ(states, QList<PeerConnectionState> {PeerConnectionState::Connected});
    EXPECT_EQ(engine.operations(),
        (QStringList {QStringLiteral("createPeerConnection"), QStringLiteral("getUserMedia"),
            QStringLiteral("addTrack audio"), QStringLiteral("addTrack video"), QStringLiteral("createOffer"),
            QStringLiteral("setLocalDescription offer"), QStringLiteral("setEnabled audio false"),
            QStringLiteral("createAnswer"), QStringLiteral("close"), QStringLiteral("stop audio"),
            QStringLiteral("stop video")}));
    EXPECT_TRUE(thrown<WebRtcError>([&] { runTask(connection->createOffer()); }));
}

} // namespace
