#pragma once

#include "platform/webrtc/gst/main_thread_queue.h"
#include "platform/webrtc/video_renderer.h"

#include <gst/video/video.h>

#include <memory>

namespace gst_webrtc {

class TrackSource;

// Takes the newest frame of its source's first video track on the streaming
// thread, hands it to the UI thread (one hand-off pending at most) and turns
// it into an RGB picture there.
class GstVideoRenderer final : public VideoRenderer
{
    Q_OBJECT
public:
    GstVideoRenderer();
    ~GstVideoRenderer() override;

    QCoro::Task<void> initialize() override;
    void setSource(std::shared_ptr<MediaStream> stream) override;
    std::shared_ptr<MediaStream> source() const override { return m_stream; }
    QImage frame() const override { return m_frame; }
    void dispose() override;

    struct Sink;

private:
    void detach();
    void showNewest();

    std::shared_ptr<MediaStream> m_stream;
    std::shared_ptr<TrackSource> m_frames;
    std::shared_ptr<Sink> m_sink;
    MainThreadQueue m_ui;
    QImage m_frame;
    GstVideoConverter *m_converter = nullptr;
    GstVideoInfo m_converterInput;
    bool m_disposed = false;
};

} // namespace gst_webrtc
