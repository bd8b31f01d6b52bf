#pragma once

#include "platform/webrtc/gst/capture_devices.h"
#include "platform/webrtc/gst/completion.h"
#include "platform/webrtc/gst/main_thread_queue.h"
#include "platform/webrtc/media_constraints.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <atomic>
#include <memory>

namespace gst_webrtc {

class EngineShared;
class TrackSource;

// What one capture gives: the size and rate of a picture, or the processing
// of a microphone.
struct CaptureFormat
{
    QString kind; // "audio" or "video"
    int width = 0; // 0: the device's own
    int height = 0;
    int frameRate = 30;
    AudioConstraints audio;
};

// One device's pipeline: source, conversion to the format asked (videoscale
// and videorate then caps; for audio the echo canceller, noise suppression and
// gain control of webrtcdsp), into the track's source of frames.
class CapturePipeline : public QObject
{
    Q_OBJECT
public:
    CapturePipeline(std::shared_ptr<EngineShared> engine, const CaptureDevice &device, CaptureFormat format,
        std::shared_ptr<TrackSource> frames, QObject *parent = nullptr);
    ~CapturePipeline() override;

    // Ends with the first frame; throws WebRtcError when the device fails or
    // gives nothing in time. Frames reach the track only once active.
    QCoro::Task<void> start(bool active = true);
    void setActive(bool active);
    // No frame is handed on once it returns.
    void stop();

    // From the pipeline's feed, on the UI thread.
    void onFirstFrame();
    void onError(const QString &message);

    struct Feed;

private:

    std::shared_ptr<EngineShared> m_engine;
    QString m_deviceName;
    GstElement *m_pipeline = nullptr;
    std::shared_ptr<Feed> m_feed;
    MainThreadQueue m_ui;
    Completion<> m_startup;
    bool m_started = false;
};

} // namespace gst_webrtc
