#pragma once

#include "platform/webrtc/gst/gst_web_rtc_settings.h"
#include "platform/webrtc/web_rtc_engine.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace gst_webrtc {
class EngineShared;
}

// The WebRTC layer on GStreamer 1.22: webrtcbin with libnice, VP8 and Opus,
// webrtcdsp on the microphone. GStreamer starts with the first operation,
// so making the engine costs nothing at start-up.
class GstWebRtcEngine final : public WebRtcEngine
{
public:
    explicit GstWebRtcEngine(GstWebRtcSettings settings = {});
    ~GstWebRtcEngine() override;

    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(QJsonObject configuration) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QJsonObject constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QJsonObject constraints) override;
    std::shared_ptr<VideoRenderer> createRenderer() override;

    // With AudioOutput::Memory: the last `samples` samples the peers' audio
    // played (48 kHz mono), oldest first.
    std::vector<qint16> playedAudio(size_t samples) const;

private:
    std::shared_ptr<gst_webrtc::EngineShared> shared();

    GstWebRtcSettings m_settings;
    std::shared_ptr<gst_webrtc::EngineShared> m_shared;
};
