#pragma once

#include "platform/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

class MediaStream;
class MediaStreamTrack;
class RtpSender;

// A remote track as the peer connection announces it: always with at least
// one stream (one is made when the peer names none).
struct TrackEvent
{
    std::shared_ptr<MediaStreamTrack> track;
    QList<std::shared_ptr<MediaStream>> streams;
};

// One WebRTC connection to one peer. Every signal is emitted on the UI
// thread, never after close(). Operations after close() throw WebRtcError.
class PeerConnection : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PeerConnection() override;

    virtual QCoro::Task<std::shared_ptr<RtpSender>> addTrack(
        std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    // A candidate with an empty text marks the end of the peer's candidates.
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
    virtual QList<std::shared_ptr<RtpSender>> senders() const = 0;
    virtual PeerConnectionState connectionState() const = 0;
    // Ends the connection and stops what it plays; the local tracks keep
    // running (their owner stops them). Closing again does nothing.
    virtual void close() = 0;

Q_SIGNALS:
    void iceCandidate(const IceCandidate &candidate);
    void connectionStateChanged(PeerConnectionState state);
    void track(const TrackEvent &event);
};
