/*
 * Ties a track to its source of frames and, for local media, to the capture pipeline that feeds
 * it. Switching cameras starts a second pipeline into the same source and swaps it in after its
 * first frame, so holders of the source keep the same object.
 */
#include "platform/webrtc/gst/gst_media_stream_track.h"

#include "platform/webrtc/gst/engine_shared.h"
#include "platform/webrtc/gst/track_source.h"

#include <QPointer>

namespace gst_webrtc {

GstMediaStreamTrack::GstMediaStreamTrack(QString kind, std::shared_ptr<TrackSource> frames)
    : MediaStreamTrack(std::move(kind), QString())
    , m_frames(std::move(frames))
{ }

GstMediaStreamTrack::GstMediaStreamTrack(QString kind, QString label, std::shared_ptr<TrackSource> frames,
    std::unique_ptr<CapturePipeline> capture, std::shared_ptr<EngineShared> engine, CaptureFormat format,
    int cameraIndex)
    : MediaStreamTrack(std::move(kind), std::move(label))
    , m_frames(std::move(frames))
    , m_capture(std::move(capture))
    , m_engine(std::move(engine))
    , m_format(std::move(format))
    , m_cameraIndex(cameraIndex)
{ }

GstMediaStreamTrack::~GstMediaStreamTrack()
{
    // The capture goes first: no frame reaches the source while it ends.
    m_capture.reset();
    m_frames->end();
}

QCoro::Task<void> GstMediaStreamTrack::switchCamera()
{
    if (m_cameraIndex < 0)
        throw WebRtcError(QStringLiteral("only a camera track can switch cameras"));
    if (isEnded())
        throw WebRtcError(QStringLiteral("the track was stopped"));
    if (m_switching)
        throw WebRtcError(QStringLiteral("the camera is already being switched"));
    const QList<CaptureDevice> cameras = CaptureDevices(m_engine->settings().fakeDevices).cameras();
    if (cameras.isEmpty())
        throw WebRtcError(QStringLiteral("there is no camera"));
    // Wraps round: with three cameras, index 2 goes on to 0.
    const int next = (m_cameraIndex + 1) % int(cameras.size());
    // The new camera starts unseen and takes over only once it gives
    // pictures; until then (and if it fails) the old one goes on.
    auto capture = std::make_unique<CapturePipeline>(m_engine, cameras[next], m_format, m_frames);
    m_switching = true;
    // The wait below returns to the event loop, where the track may be destroyed; the guard is
    // checked before any member is touched.
    QPointer<GstMediaStreamTrack> self(this);
    try {
        co_await capture->start(false);
    } catch (...) {
        if (self)
            m_switching = false;
        throw;
    }
    if (!self)
        co_return;
    m_switching = false;
    // A track stopped during the wait keeps its source ended; the new capture goes with this
    // coroutine.
    if (isEnded())
        co_return;
    // The assignment destroys the old pipeline first, so the two are not both active on one
    // source.
    m_capture = std::move(capture);
    m_capture->setActive(true);
    m_cameraIndex = next;
}

void GstMediaStreamTrack::applyEnabled(bool enabled)
{
    m_frames->setEnabled(enabled);
}

void GstMediaStreamTrack::release()
{
    m_capture.reset();
    m_frames->end();
}

} // namespace gst_webrtc
