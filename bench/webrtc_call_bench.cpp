// A call through the WebRTC layer against a bare pair of webrtcbin pipelines
// with the same elements, in the same run: two peers in this process on fake
// devices at 1280 × 720 and 30 fps over loopback, five calls of each,
// interleaved. Measures offer to connected, the frame rate the callee
// receives, and CPU seconds per call-second (process-wide, both peers).
//
//   webrtc_call_bench [calls] [seconds measured per call]
#include "bench/bench_stats.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/gst/gst_web_rtc_engine.h"
#include "platform/webrtc/gst/media_chains.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/media_stream_track.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/video_renderer.h"

#include <gst/app/gstappsink.h>
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

struct Figures
{
    double connectMs = 0;
    double fps = 0;
    double cpuPerSecond = 0;
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds or `ms` pass; whether it held.
template <typename F> bool waitFor(F done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Runs a task to its end on the event loop.
template <typename T> T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto drive = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<void> { out->emplace(co_await std::move(t)); };
    auto running = drive(std::move(task), &result);
    waitFor([&] { return result.has_value(); }, 30000);
    return std::move(*result);
}
void await(QCoro::Task<void> task)
{
    bool done = false;
    auto drive = [](QCoro::Task<void> t, bool *out) -> QCoro::Task<void> {
        co_await std::move(t);
        *out = true;
    };
    auto running = drive(std::move(task), &done);
    waitFor([&] { return done; }, 30000);
}

GstWebRtcSettings layerSettings(const QColor &colour, int tone)
{
    GstWebRtcSettings settings;
    FakeCaptureDevices devices;
    devices.cameras = {{QStringLiteral("front"), colour, {1920, 1080}}};
    devices.microphoneToneHz = tone;
    settings.fakeDevices = devices;
    settings.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    settings.audioOutput = GstWebRtcSettings::AudioOutput::Memory;
    return settings;
}

Figures layerCall(int seconds)
{
    GstWebRtcEngine callerEngine(layerSettings(Qt::red, 440));
    GstWebRtcEngine calleeEngine(layerSettings(Qt::blue, 1500));
    const QJsonObject constraints {{QStringLiteral("audio"), true},
        {QStringLiteral("video"), QJsonObject {{QStringLiteral("width"), kWidth}, {QStringLiteral("height"), kHeight},
                                     {QStringLiteral("frameRate"), kFps}}}};
    const QJsonObject configuration {{QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
    auto caller = await(callerEngine.createPeerConnection(configuration));
    auto callee = await(calleeEngine.createPeerConnection(configuration));
    auto callerMedia = await(callerEngine.getUserMedia(constraints));
    auto calleeMedia = await(calleeEngine.getUserMedia(constraints));
    auto view = calleeEngine.createRenderer();
    await(view->initialize());
    std::atomic<int> frames {0};
    QObject::connect(view.get(), &VideoRenderer::frameChanged, view.get(), [&frames] { ++frames; });
    QObject::connect(callee.get(), &PeerConnection::track, callee.get(), [&](const TrackEvent &event) {
        if (event.track->kind() == QLatin1String("video"))
            view->setSource(event.streams.first());
    });
    QList<IceCandidate> toCallee, toCaller;
    bool calleeReady = false, callerReady = false;
    QObject::connect(caller.get(), &PeerConnection::iceCandidate, caller.get(), [&](const IceCandidate &c) {
        if (calleeReady) {
            auto added = callee->addIceCandidate(c);
        } else {
            toCallee.append(c);
        }
    });
    QObject::connect(callee.get(), &PeerConnection::iceCandidate, callee.get(), [&](const IceCandidate &c) {
        if (callerReady) {
            auto added = caller->addIceCandidate(c);
        } else {
            toCaller.append(c);
        }
    });
    for (const auto &track : callerMedia->tracks())
        await(caller->addTrack(track, callerMedia));
    for (const auto &track : calleeMedia->tracks())
        await(callee->addTrack(track, calleeMedia));

    QElapsedTimer connect;
    connect.start();
    const SessionDescription offer = await(caller->createOffer());
    await(caller->setLocalDescription(offer));
    await(callee->setRemoteDescription(offer));
    calleeReady = true;
    for (const IceCandidate &c : std::exchange(toCallee, {}))
        await(callee->addIceCandidate(c));
    const SessionDescription answer = await(callee->createAnswer());
    await(callee->setLocalDescription(answer));
    await(caller->setRemoteDescription(answer));
    callerReady = true;
    for (const IceCandidate &c : std::exchange(toCaller, {}))
        await(caller->addIceCandidate(c));

    waitFor([&] {
        return caller->connectionState() == PeerConnectionState::Connected
            && callee->connectionState() == PeerConnectionState::Connected;
    }, 20000);
    Figures figures;
    figures.connectMs = double(connect.nsecsElapsed()) / 1e6;
    // The first second settles the encoder's rate; the rest is measured.
    waitFor([] { return false; }, 1000);
    frames = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer window;
    window.start();
    waitFor([] { return false; }, seconds * 1000);
    const double elapsed = double(window.nsecsElapsed()) / 1e9;
    figures.fps = frames / elapsed;
    figures.cpuPerSecond = (cpuSeconds() - cpuBefore) / elapsed;
    view->dispose();
    caller->close();
    callee->close();
    callerMedia->dispose();
    calleeMedia->dispose();
    return figures;
}

// The bare pair: one pipeline per peer, the same sources, conversions,
// echo canceller, encoders and decoders, no layer around them.
struct BarePeer
{
    GstElement *pipeline = nullptr;
    // The far end's audio passes it, as the layer's does, for the echo canceller.
    GstElement *probe = nullptr;
    GstElement *webrtcbin = nullptr;
    BarePeer *other = nullptr;
    std::atomic<int> frames {0};
};

void onBareCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    auto *peer = static_cast<BarePeer *>(data);
    g_signal_emit_by_name(peer->other->webrtcbin, "add-ice-candidate", mline, candidate);
}

GstFlowReturn onBareFrame(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (sample) {
        ++static_cast<BarePeer *>(data)->frames;
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void onBarePad(GstElement *, GstPad *pad, gpointer data)
{
    auto *peer = static_cast<BarePeer *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = g_strcmp0(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"), "video") == 0;
    gst_caps_unref(caps);

    GstElement *decode = gst_parse_bin_from_description(
        video ? gst_webrtc::chains::videoDecode : gst_webrtc::chains::audioDecode, TRUE, nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
    if (video) {
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onBareFrame;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, peer, nullptr);
    }
    GstElement *last = decode;
    gst_bin_add_many(GST_BIN(peer->pipeline), decode, sink, nullptr);
    if (!video) {
        gst_bin_add(GST_BIN(peer->pipeline), peer->probe);
        gst_element_link(decode, peer->probe);
        gst_element_sync_state_with_parent(peer->probe);
        last = peer->probe;
    }
    gst_element_link(last, sink);
    gst_element_sync_state_with_parent(sink);
    gst_element_sync_state_with_parent(decode);
    GstPad *input = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

void makeBarePeer(BarePeer &peer, const char *colour, int tone)
{
    static int probes = 0;
    const QString probeName = QStringLiteral("bare-echo-probe-%1").arg(++probes);
    peer.probe = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("webrtcechoprobe", probeName.toUtf8().constData())));
    const QString description = QStringLiteral(
        "webrtcbin name=w bundle-policy=max-bundle "
        "videotestsrc is-live=true pattern=solid-color foreground-color=%1 ! videoconvert ! videoscale ! videorate"
        " ! video/x-raw,format=I420,width=%2,height=%3,framerate=%4/1 ! %5 ! w. "
        "audiotestsrc is-live=true wave=sine freq=%6 volume=0.3 ! audioconvert ! audioresample"
        " ! audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"
        " ! webrtcdsp probe=%8 ! %7 ! w.")
                                    .arg(QLatin1String(colour))
                                    .arg(kWidth)
                                    .arg(kHeight)
                                    .arg(kFps)
                                    .arg(QLatin1String(gst_webrtc::chains::videoEncode))
                                    .arg(tone)
                                    .arg(QLatin1String(gst_webrtc::chains::audioEncode))
                                    .arg(probeName);
    GError *error = nullptr;
    peer.pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!peer.pipeline) {
        std::fprintf(stderr, "bare pipeline: %s\n", error ? error->message : "?");
        std::exit(1);
    }
    peer.webrtcbin = gst_bin_get_by_name(GST_BIN(peer.pipeline), "w");
    gst_webrtc::limitIceToAddresses(peer.webrtcbin, {QStringLiteral("127.0.0.1")});
    g_signal_connect(peer.webrtcbin, "on-ice-candidate", G_CALLBACK(onBareCandidate), &peer);
    g_signal_connect(peer.webrtcbin, "pad-added", G_CALLBACK(onBarePad), &peer);
    gst_element_set_state(peer.pipeline, GST_STATE_PLAYING);
}

GstWebRTCSessionDescription *bareDescribe(GstElement *webrtcbin, const char *signal, const char *field)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtcbin, signal, nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription *description = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);
    return description;
}

void bareSet(GstElement *webrtcbin, const char *signal, GstWebRTCSessionDescription *description)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtcbin, signal, description, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
}

bool sinkCapsKnown(const BarePeer &peer)
{
    bool known = true;
    GstIterator *pads = gst_element_iterate_sink_pads(peer.webrtcbin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        known = known && gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    return known;
}

bool bareConnected(const BarePeer &peer)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(peer.webrtcbin, "connection-state", &state, nullptr);
    return state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
}

Figures bareCall(int seconds)
{
    BarePeer caller, callee;
    caller.other = &callee;
    callee.other = &caller;
    makeBarePeer(caller, "0xffdc1e1e", 440);
    makeBarePeer(callee, "0xff1e1edc", 1500);
    // webrtcbin writes its offer from the caps its sink pads have seen: the
    // sources run first, as the layer's captures do before its offer.
    waitFor([&] { return sinkCapsKnown(caller) && sinkCapsKnown(callee); }, 10000);
    QElapsedTimer connect;
    connect.start();
    GstWebRTCSessionDescription *offer = bareDescribe(caller.webrtcbin, "create-offer", "offer");
    bareSet(caller.webrtcbin, "set-local-description", offer);
    bareSet(callee.webrtcbin, "set-remote-description", offer);
    GstWebRTCSessionDescription *answer = bareDescribe(callee.webrtcbin, "create-answer", "answer");
    bareSet(callee.webrtcbin, "set-local-description", answer);
    bareSet(caller.webrtcbin, "set-remote-description", answer);
    gst_webrtc_session_description_free(offer);
    gst_webrtc_session_description_free(answer);
    waitFor([&] { return bareConnected(caller) && bareConnected(callee); }, 20000);
    Figures figures;
    figures.connectMs = double(connect.nsecsElapsed()) / 1e6;
    waitFor([] { return false; }, 1000);
    callee.frames = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer window;
    window.start();
    waitFor([] { return false; }, seconds * 1000);
    const double elapsed = double(window.nsecsElapsed()) / 1e9;
    figures.fps = callee.frames / elapsed;
    figures.cpuPerSecond = (cpuSeconds() - cpuBefore) / elapsed;
    for (BarePeer *peer : {&caller, &callee}) {
        gst_webrtc::stopPipeline(peer->pipeline);
        gst_object_unref(peer->webrtcbin);
        gst_object_unref(peer->pipeline);
        gst_object_unref(peer->probe);
    }
    return figures;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gst_webrtc::ensureInitialised();
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    // One call of each first, not counted: the first call of a process loads
    // the plug-ins and makes the DTLS certificate, which would land on
    // whichever side happened to go first.
    layerCall(1);
    bareCall(1);
    std::vector<double> layerConnect, layerFps, layerCpu, bareConnect, bareFps, bareCpu;
    for (int i = 0; i < calls; ++i) {
        const Figures layer = layerCall(seconds);
        const Figures bare = bareCall(seconds);
        std::printf("call %d: layer %.0f ms, %.1f fps, %.2f cpu-s/s | bare %.0f ms, %.1f fps, %.2f cpu-s/s\n", i + 1,
            layer.connectMs, layer.fps, layer.cpuPerSecond, bare.connectMs, bare.fps, bare.cpuPerSecond);
        std::fflush(stdout);
        layerConnect.push_back(layer.connectMs);
        layerFps.push_back(layer.fps);
        layerCpu.push_back(layer.cpuPerSecond);
        bareConnect.push_back(bare.connectMs);
        bareFps.push_back(bare.fps);
        bareCpu.push_back(bare.cpuPerSecond);
    }
    const double connectRatio = benchstats::median(layerConnect) / benchstats::median(bareConnect);
    const double fpsRatio = benchstats::median(layerFps) / benchstats::median(bareFps);
    const double cpuRatio = benchstats::median(layerCpu) / benchstats::median(bareCpu);
    std::printf("\nmedians of %d calls, %d x %d at %d fps, %d s measured each:\n", calls, kWidth, kHeight, kFps, seconds);
    std::printf("  offer to connected  layer %7.0f ms   bare %7.0f ms   ratio %.2f (target <= 1.5)  %s\n",
        benchstats::median(layerConnect), benchstats::median(bareConnect), connectRatio, connectRatio <= 1.5 ? "met" : "MISSED");
    std::printf("  received frame rate layer %7.1f fps  bare %7.1f fps  ratio %.2f (target >= 0.9)  %s\n",
        benchstats::median(layerFps), benchstats::median(bareFps), fpsRatio, fpsRatio >= 0.9 ? "met" : "MISSED");
    std::printf("  CPU per call-second layer %7.2f s    bare %7.2f s    ratio %.2f (target <= 1.3)  %s\n",
        benchstats::median(layerCpu), benchstats::median(bareCpu), cpuRatio, cpuRatio <= 1.3 ? "met" : "MISSED");
    return 0;
}
