#pragma once

#include "platform/webrtc/gst/capture_devices.h"
#include "platform/webrtc/gst/capture_pipeline.h"
#include "platform/webrtc/media_stream_track.h"

#include <memory>

namespace gst_webrtc {

class EngineShared;
class TrackSource;

// A track of the GStreamer backend: its frames come from a capture pipeline
// of its own (local) or from a peer connection's pipeline (remote).
class GstMediaStreamTrack final : public MediaStreamTrack
{
    Q_OBJECT
public:
    // A remote track, fed by its peer connection.
    GstMediaStreamTrack(QString kind, std::shared_ptr<TrackSource> frames);
    // A local capture, already started; `cameraIndex` >= 0 for a camera.
    GstMediaStreamTrack(QString kind, QString label, std::shared_ptr<TrackSource> frames,
        std::unique_ptr<CapturePipeline> capture, std::shared_ptr<EngineShared> engine, CaptureFormat format,
        int cameraIndex);
    ~GstMediaStreamTrack() override;

    std::shared_ptr<TrackSource> frames() const { return m_frames; }

    QCoro::Task<void> switchCamera() override;

protected:
    void applyEnabled(bool enabled) override;
    void release() override;

private:
    std::shared_ptr<TrackSource> m_frames;
    std::unique_ptr<CapturePipeline> m_capture;
    std::shared_ptr<EngineShared> m_engine;
    CaptureFormat m_format;
    int m_cameraIndex = -1;
    bool m_switching = false;
};

} // namespace gst_webrtc
