#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <memory>

class MediaStream;
class PeerConnection;
class VideoRenderer;

// The platform's WebRTC stack: peer connections, local media and renderers.
// Every operation runs on the UI thread; failures throw WebRtcError.
class WebRtcEngine
{
public:
    virtual ~WebRtcEngine() = default;

    // From a configuration as a web page gives it: "iceServers" (each with
    // "urls" as text or a list, "username", "credential"), "sdpSemantics"
    // (only "unified-plan") and "iceTransportPolicy" ("all" or "relay").
    virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(QJsonObject configuration) = 0;
    // Camera and microphone from constraints as a web page gives them:
    // "audio" true, false or {echoCancellation, noiseSuppression,
    // autoGainControl}; "video" true, false or {facingMode, width, height,
    // frameRate}. Throws when a device is missing or cannot give what is asked.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QJsonObject constraints) = 0;
    // The screen, {video: true, audio: false}.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QJsonObject constraints) = 0;
    virtual std::shared_ptr<VideoRenderer> createRenderer() = 0;
};
