/*
 * Answers the application's WebRTC requests with GStreamer-backed connections, streams and
 * renderers. Connections and captured tracks share one EngineShared, made on first need and held
 * by shared pointers, so it can outlive the engine. Both capture calls parse the constraints, pick
 * devices, and let startTrack run a capture pipeline into a TrackSource that the new track then
 * wraps. A stream is returned once its captures have started.
 */
#include "platform/webrtc/gst/gst_web_rtc_engine.h"

#include "platform/platform_log.h"
#include "platform/webrtc/gst/capture_devices.h"
#include "platform/webrtc/gst/capture_pipeline.h"
#include "platform/webrtc/gst/engine_shared.h"
#include "platform/webrtc/gst/gst_media_stream_track.h"
#include "platform/webrtc/gst/gst_peer_connection.h"
#include "platform/webrtc/gst/gst_video_renderer.h"
#include "platform/webrtc/gst/track_source.h"
#include "platform/webrtc/media_constraints.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/rtc_configuration.h"

#include <QPointer>

using namespace gst_webrtc;

namespace {

// A camera gives 640 × 480 unless asked otherwise, as on the web.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Starts `device` into a new track; throws what the start throws.
QCoro::Task<std::shared_ptr<MediaStreamTrack>> startTrack(std::shared_ptr<EngineShared> engine,
    CaptureDevice device, CaptureFormat format, int cameraIndex)
{
    // The arguments are taken by value because the coroutine may suspend in start(), when a
    // caller's references could be gone. If start() throws, the pipeline object goes with the
    // coroutine and no track is made.
    auto frames = std::make_shared<TrackSource>(format.kind);
    auto capture = std::make_unique<CapturePipeline>(engine, device, format, frames);
    co_await capture->start();
    co_return std::make_shared<GstMediaStreamTrack>(
        format.kind, device.name, frames, std::move(capture), engine, format, cameraIndex);
}

} // namespace

GstWebRtcEngine::GstWebRtcEngine(GstWebRtcSettings settings)
    : m_settings(std::move(settings))
{ }

GstWebRtcEngine::~GstWebRtcEngine() = default;

std::shared_ptr<EngineShared> GstWebRtcEngine::shared()
{
    // There is no lock here, so calls must not overlap on different threads.
    if (!m_shared)
        m_shared = std::make_shared<EngineShared>(m_settings);
    return m_shared;
}

QCoro::Task<std::shared_ptr<PeerConnection>> GstWebRtcEngine::createPeerConnection(QJsonObject configuration)
{
    // Parsing comes first: if it throws, no shared engine is made.
    const RtcConfiguration parsed = RtcConfiguration::parse(configuration);
    co_return std::make_shared<GstPeerConnection>(shared(), parsed);
}

QCoro::Task<std::shared_ptr<MediaStream>> GstWebRtcEngine::getUserMedia(QJsonObject constraints)
{
    const MediaConstraints parsed = MediaConstraints::parse(constraints);
    // Held locally, like the settings read next, so nothing after the first co_await touches this
    // object.
    std::shared_ptr<EngineShared> engine = shared();
    const CaptureDevices devices(m_settings.fakeDevices);

    // Every device is checked before any is opened, so a missing camera
    // leaves no microphone running.
    std::optional<CaptureDevice> microphone;
    if (parsed.audio) {
        microphone = devices.microphone();
        if (!microphone)
            throw WebRtcError(QStringLiteral("there is no microphone"));
    }
    std::optional<CaptureDevice> camera;
    int cameraIndex = -1;
    CaptureFormat video;
    video.kind = QStringLiteral("video");
    if (parsed.video) {
        const QList<CaptureDevice> cameras = devices.cameras();
        if (cameras.isEmpty())
            throw WebRtcError(QStringLiteral("there is no camera"));
        // "environment" takes the second camera if there is one. With a single camera, or any
        // other facing mode, it is index 0.
        cameraIndex = parsed.video->facingMode == QLatin1String("environment") && cameras.size() > 1 ? 1 : 0;
        camera = cameras[cameraIndex];
        // Each side falls back by itself: a width of 1280 without a height asks for 1280 × 480,
        // and canGive judges that pair.
        video.width = parsed.video->width > 0 ? parsed.video->width : kDefaultWidth;
        video.height = parsed.video->height > 0 ? parsed.video->height : kDefaultHeight;
        video.frameRate = parsed.video->frameRate;
        if (!camera->canGive(video.width, video.height))
            throw WebRtcError(QStringLiteral("the camera %1 cannot give %2 × %3")
                                  .arg(camera->name)
                                  .arg(video.width)
                                  .arg(video.height));
    }

    auto stream = std::make_shared<MediaStream>();
    if (microphone) {
        CaptureFormat audio;
        audio.kind = QStringLiteral("audio");
        // Safe to dereference: `microphone` is set only when parsed.audio is. The index -1 marks a
        // track that comes from no camera.
        audio.audio = *parsed.audio;
        stream->addTrack(co_await startTrack(engine, *microphone, audio, -1));
    }
    if (camera) {
        try {
            stream->addTrack(co_await startTrack(engine, *camera, video, cameraIndex));
        } catch (...) {
            // The stream may already hold a running microphone, so it is disposed before the error
            // goes on. A failing microphone needs no such step, as the stream is still empty then.
            stream->dispose();
            throw;
        }
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<MediaStream>> GstWebRtcEngine::getDisplayMedia(QJsonObject constraints)
{
    const MediaConstraints parsed = MediaConstraints::parse(constraints);
    if (!parsed.video)
        throw WebRtcError(QStringLiteral("display capture needs video"));
    // A wish for audio is logged and not refused, so the caller still gets the picture.
    if (parsed.audio)
        qCInfo(lcPlatform) << "WebRtcEngine: display capture gives no audio; only the picture is captured";
    const CaptureDevice screen = CaptureDevices(m_settings.fakeDevices).screen();
    CaptureFormat video;
    video.kind = QStringLiteral("video");
    // Size and rate are passed on as parsed, without the camera's 640 × 480 defaults.
    video.width = parsed.video->width;
    video.height = parsed.video->height;
    video.frameRate = parsed.video->frameRate;
    auto stream = std::make_shared<MediaStream>();
    stream->addTrack(co_await startTrack(shared(), screen, video, -1));
    co_return stream;
}

std::shared_ptr<VideoRenderer> GstWebRtcEngine::createRenderer()
{
    // Needs nothing from EngineShared, so making a renderer does not create it.
    return std::make_shared<GstVideoRenderer>();
}

std::vector<qint16> GstWebRtcEngine::playedAudio(size_t samples) const
{
    // Before the first connection or capture there is no EngineShared; the result is then empty,
    // and asking does not create one.
    return m_shared ? m_shared->lastPlayed(samples) : std::vector<qint16> {};
}
