/*
 * Sets up and runs a whole call between two peers, then judges it by what each side shows and
 * plays. call() prepares both peers and carries the offer and the answer across by hand, while the
 * connection's signals record states, tracks and candidates in each Peer and pass candidates to
 * the other one. Pictures are recognised by the colour at their centre, sound by its strongest
 * frequency. The signal handlers keep plain pointers to the peers, so a Peer must stay in place
 * for as long as its connection lives.
 */
#pragma once

#include "platform/webrtc/gst/gst_web_rtc_engine.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/media_stream_track.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/rtp_sender.h"
#include "platform/webrtc/video_renderer.h"
#include "support/run_task.h"

#include <QColor>
#include <QCoreApplication>
#include <QThread>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Two peers of the GStreamer backend in one process, each on fake devices of
// its own colours and tone, with ICE on 127.0.0.1 only, signalling each other
// directly (the candidates of one side reach the other once its remote
// description is set). Media at 320 × 240.
namespace call_test {

// What a peer's devices show and sound like.
struct Look
{
    QColor front;
    QColor back;
    QColor screen;
    int toneHz;
};

// Any two of these six colours differ by at least 170 in some channel, against the tolerance of 40
// in near(), so a peer shown its own picture or the wrong camera is noticed. The tones lie 1060 Hz
// apart.
inline const Look kCaller {QColor(220, 30, 30), QColor(30, 30, 220), QColor(30, 200, 30), 440};
inline const Look kCallee {QColor(230, 220, 20), QColor(200, 30, 200), QColor(20, 200, 210), 1500};

inline GstWebRtcSettings settingsFor(const Look &look)
{
    GstWebRtcSettings settings;
    FakeCaptureDevices devices;
    // The cameras offer 1920 × 1080 while videoConstraints() asks for 320 × 240, so the requested
    // size differs from the device's own.
    devices.cameras = {{QStringLiteral("front"), look.front, {1920, 1080}},
        {QStringLiteral("back"), look.back, {1920, 1080}}};
    devices.microphoneToneHz = look.toneHz;
    devices.screenColour = look.screen;
    settings.fakeDevices = devices;
    settings.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    // Played sound is kept in memory, where Peer::heard() reads it back.
    settings.audioOutput = GstWebRtcSettings::AudioOutput::Memory;
    return settings;
}

inline QJsonObject videoConstraints(bool video = true)
{
    QJsonObject constraints {{QStringLiteral("audio"), true}};
    if (video) {
        constraints.insert(QStringLiteral("video"),
            QJsonObject {{QStringLiteral("facingMode"), QStringLiteral("user")}, {QStringLiteral("width"), 320},
                {QStringLiteral("height"), 240}, {QStringLiteral("frameRate"), 30}});
    } else {
        constraints.insert(QStringLiteral("video"), false);
    }
    return constraints;
}

inline QJsonObject loopbackConfiguration()
{
    // Without ICE servers there are only host candidates, which is enough for two peers on one
    // machine.
    return QJsonObject {{QStringLiteral("iceServers"), QJsonArray()},
        {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")},
        {QStringLiteral("iceTransportPolicy"), QStringLiteral("all")}};
}

// Whether two colours are alike after VP8 and YUV have had their way.
inline bool near(const QColor &seen, const QColor &expected, int tolerance = 40)
{
    // Each channel is judged alone: against (220, 30, 30), a seen (190, 60, 55) passes, but (170,
    // 30, 30) fails because red is 50 off.
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance;
}

inline QColor centreOf(const VideoRenderer &renderer)
{
    const QImage frame = renderer.frame();
    // Before the first frame the colour is invalid and its channels read as 0, which is near none
    // of the Look colours.
    if (frame.isNull())
        return {};
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

// The strongest frequency of the samples (48 kHz), by a plain DFT over
// 10 Hz steps: enough to tell two tones apart.
inline int peakFrequency(const std::vector<qint16> &samples)
{
    // 2400 samples are 50 ms. Fewer give 0, and so does pure silence, where no power ever exceeds
    // the starting 0.
    if (samples.size() < 2400)
        return 0;
    double best = 0;
    int bestHz = 0;
    // 391 steps over the 9600 samples of heard() make about 3.75 million sine and cosine pairs a
    // call, so a longer window or a finer step slows each poll in hears().
    for (int hz = 100; hz <= 4000; hz += 10) {
        double re = 0, im = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double phase = 2 * M_PI * hz * double(i) / 48000.0;
            re += samples[i] * std::cos(phase);
            im += samples[i] * std::sin(phase);
        }
        const double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

inline double rms(const std::vector<qint16> &samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (qint16 sample : samples)
        sum += double(sample) * sample;
    return std::sqrt(sum / double(samples.size()));
}

struct Peer
{
    explicit Peer(const Look &look)
        : look(look)
        , engine(std::make_unique<GstWebRtcEngine>(settingsFor(look)))
    { }

    Look look;
    // Declared before the connection, stream and view it creates, so it is destroyed after them.
    std::unique_ptr<GstWebRtcEngine> engine;
    std::shared_ptr<PeerConnection> connection;
    std::shared_ptr<MediaStream> local;
    std::shared_ptr<VideoRenderer> remoteView;
    QList<PeerConnectionState> states;
    QList<TrackEvent> tracks;
    QList<IceCandidate> candidates;
    // Turns false at the first state change on another thread and stays false.
    bool statesOnUiThread = true;
    bool remoteSet = false;
    Peer *other = nullptr;

    // The last 200 ms of what this peer played.
    std::vector<qint16> heard() const { return engine->playedAudio(9600); }

    void deliverCandidate(const IceCandidate &candidate)
    {
        // A candidate for a peer without a connection is dropped, not queued. call() therefore
        // prepares both peers before a local description starts the gathering.
        if (!connection)
            return;
        if (!remoteSet) {
            pending.append(candidate);
            return;
        }
        // Nothing in it waits: it has finished (or thrown) when it returns.
        auto added = connection->addIceCandidate(candidate);
        Q_UNUSED(added);
    }

    void remoteDescriptionSet()
    {
        // The flag has to be set first, or deliverCandidate() would put each candidate back in the
        // queue. The exchange empties pending and loops over the old list, in the order of
        // arrival.
        remoteSet = true;
        for (const IceCandidate &candidate : std::exchange(pending, {}))
            deliverCandidate(candidate);
    }

    QList<IceCandidate> pending;
};

class CallFixture : public ::testing::Test
{
protected:
    Peer caller {kCaller};
    Peer callee {kCallee};

    void SetUp() override
    {
        caller.other = &callee;
        callee.other = &caller;
    }

    void TearDown() override
    {
        // Each part is checked for null because a test may stop before call() has made it. The
        // view goes first, then the connection that feeds it, and the local capture last.
        for (Peer *peer : {&caller, &callee}) {
            if (peer->remoteView)
                peer->remoteView->dispose();
            if (peer->connection)
                peer->connection->close();
            if (peer->local)
                peer->local->dispose();
        }
    }

    void prepare(Peer &peer, const QJsonObject &constraints)
    {
        peer.connection = runTask(peer.engine->createPeerConnection(loopbackConfiguration()));
        Peer *self = &peer;
        // The connection is also the context object, so the handlers go when it does. They are
        // attached before any track or description is set, so no event is missed.
        QObject::connect(peer.connection.get(), &PeerConnection::iceCandidate, peer.connection.get(),
            [self](const IceCandidate &candidate) {
                self->candidates.append(candidate);
                self->other->deliverCandidate(candidate);
            });
        QObject::connect(peer.connection.get(), &PeerConnection::connectionStateChanged, peer.connection.get(),
            [self](PeerConnectionState state) {
                self->statesOnUiThread = self->statesOnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
                self->states.append(state);
            });
        QObject::connect(peer.connection.get(), &PeerConnection::track, peer.connection.get(),
            [self](const TrackEvent &event) {
                self->tracks.append(event);
                // first() needs a stream in the event; there is one because the other peer adds
                // its tracks together with its local stream.
                if (event.track->kind() == QLatin1String("video") && self->remoteView)
                    self->remoteView->setSource(event.streams.first());
            });
        peer.remoteView = peer.engine->createRenderer();
        runTask(peer.remoteView->initialize());
        peer.local = runTask(peer.engine->getUserMedia(constraints));
        // Tracks are added before the offer or answer is created, so that it describes them.
        for (const auto &track : peer.local->tracks())
            runTask(peer.connection->addTrack(track, peer.local));
    }

    // Offer, answer and candidates, then waits for both sides to connect.
    void call(const QJsonObject &callerConstraints = videoConstraints(),
        const QJsonObject &calleeConstraints = videoConstraints())
    {
        prepare(caller, callerConstraints);
        prepare(callee, calleeConstraints);
        const SessionDescription offer = runTask(caller.connection->createOffer());
        runTask(caller.connection->setLocalDescription(offer));
        runTask(callee.connection->setRemoteDescription(offer));
        // Releases the caller's candidates that have arrived since its local description was set.
        callee.remoteDescriptionSet();
        const SessionDescription answer = runTask(callee.connection->createAnswer());
        runTask(callee.connection->setLocalDescription(answer));
        runTask(caller.connection->setRemoteDescription(answer));
        caller.remoteDescriptionSet();
        // A timeout leaves only call(), not the test that called it. The message names both
        // states, to show which side got stuck.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return caller.connection->connectionState() == PeerConnectionState::Connected
                    && callee.connection->connectionState() == PeerConnectionState::Connected;
            },
            15000))
            << "caller " << toString(caller.connection->connectionState()).toStdString() << ", callee "
            << toString(callee.connection->connectionState()).toStdString();
    }

    static bool sees(const Peer &peer, const QColor &colour, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return near(centreOf(*peer.remoteView), colour); }, ms);
    }

    static bool hears(const Peer &peer, int toneHz, int ms = 5000)
    {
        // The 30 Hz allowed are three steps of the search: for 1500 Hz, peaks from 1470 to 1530
        // pass. Silence peaks at 0 and never matches.
        return QTest::qWaitFor(
            [&] {
                const int peak = peakFrequency(peer.heard());
                return std::abs(peak - toneHz) <= 30;
            },
            ms);
    }

    static bool hearsSilence(const Peer &peer, int ms = 5000)
    {
        // The full 9600 samples are required so that sound which has not started is not taken for
        // silence. An rms below 30 is about 61 dB under full scale, which leaves room for codec
        // noise.
        return QTest::qWaitFor([&] { return peer.heard().size() >= 9600 && rms(peer.heard()) < 30; }, ms);
    }
};

} // namespace call_test
