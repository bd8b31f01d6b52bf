#pragma once

#include "platform/webrtc/media_stream_track.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/rtp_sender.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/web_rtc_engine.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>

// The WebRTC layer without media, for tests of what drives it: every
// operation is written to one log in the order it was called
// ("getUserMedia", "addTrack audio", "setRemoteDescription offer", "stop
// video" …), any operation can be made to fail, and the tests fire the peer
// connection's signals themselves.
namespace memory_webrtc {

// What the engine and everything it made share.
struct Recorder
{
    QStringList operations;
    QSet<QString> failing;

    // Logs `entry`; throws WebRtcError when its first word is set to fail.
    void record(const QString &entry);
};

class Track final : public MediaStreamTrack
{
    Q_OBJECT
public:
    Track(std::shared_ptr<Recorder> recorder, QString kind, QString label);

    QCoro::Task<void> switchCamera() override;
    int cameraSwitches() const { return m_switches; }

protected:
    void applyEnabled(bool enabled) override;
    void release() override;

private:
    std::shared_ptr<Recorder> m_recorder;
    int m_switches = 0;
};

class Sender final : public RtpSender
{
public:
    Sender(std::shared_ptr<Recorder> recorder, std::shared_ptr<MediaStreamTrack> track);

    std::shared_ptr<MediaStreamTrack> track() const override { return m_track; }
    QCoro::Task<void> replaceTrack(std::shared_ptr<MediaStreamTrack> track) override;

private:
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<MediaStreamTrack> m_track;
};

class Connection final : public PeerConnection
{
    Q_OBJECT
public:
    Connection(std::shared_ptr<Recorder> recorder, QJsonObject configuration);

    QCoro::Task<std::shared_ptr<RtpSender>> addTrack(
        std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream) override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
    QList<std::shared_ptr<RtpSender>> senders() const override { return m_senders; }
    PeerConnectionState connectionState() const override { return m_state; }
    void close() override;

    QJsonObject configuration() const { return m_configuration; }
    std::optional<SessionDescription> localDescription() const { return m_local; }
    std::optional<SessionDescription> remoteDescription() const { return m_remote; }
    QList<IceCandidate> addedCandidates() const { return m_candidates; }
    bool isClosed() const { return m_state == PeerConnectionState::Closed; }

    // What the peer would cause; nothing is emitted once closed. A track
    // event without streams gets one, as the real backend's do.
    void fireIceCandidate(const IceCandidate &candidate);
    void fireConnectionState(PeerConnectionState state);
    void fireTrack(TrackEvent event);

private:
    void checkOpen(const QString &entry);

    std::shared_ptr<Recorder> m_recorder;
    QJsonObject m_configuration;
    QList<std::shared_ptr<RtpSender>> m_senders;
    std::optional<SessionDescription> m_local;
    std::optional<SessionDescription> m_remote;
    QList<IceCandidate> m_candidates;
    PeerConnectionState m_state = PeerConnectionState::New;
    int m_descriptions = 0;
};

class Renderer final : public VideoRenderer
{
    Q_OBJECT
public:
    explicit Renderer(std::shared_ptr<Recorder> recorder);

    QCoro::Task<void> initialize() override;
    void setSource(std::shared_ptr<MediaStream> stream) override;
    std::shared_ptr<MediaStream> source() const override { return m_source; }
    QImage frame() const override { return m_frame; }
    void dispose() override;

    bool isInitialized() const { return m_initialized; }
    bool isDisposed() const { return m_disposed; }
    // Shows `frame` as if the source had sent it (ignored once disposed).
    void showFrame(const QImage &frame);

private:
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<MediaStream> m_source;
    QImage m_frame;
    bool m_initialized = false;
    bool m_disposed = false;
};

} // namespace memory_webrtc

class MemoryWebRtcEngine final : public WebRtcEngine
{
public:
    MemoryWebRtcEngine();
    ~MemoryWebRtcEngine() override;

    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(QJsonObject configuration) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QJsonObject constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QJsonObject constraints) override;
    std::shared_ptr<VideoRenderer> createRenderer() override;

    // Every operation so far, in order, of the engine and all it made.
    QStringList operations() const;
    void clearOperations();
    // While set, every operation whose log entry starts with `operation`
    // ("createOffer", "getUserMedia", "addTrack" …) throws WebRtcError.
    void setFailing(const QString &operation, bool failing = true);

    // What was made, newest last (kept alive by the engine too).
    QList<std::shared_ptr<memory_webrtc::Connection>> connections() const { return m_connections; }
    QList<std::shared_ptr<memory_webrtc::Renderer>> renderers() const { return m_renderers; }
    QList<QJsonObject> mediaRequests() const { return m_mediaRequests; }

private:
    std::shared_ptr<memory_webrtc::Recorder> m_recorder;
    QList<std::shared_ptr<memory_webrtc::Connection>> m_connections;
    QList<std::shared_ptr<memory_webrtc::Renderer>> m_renderers;
    QList<QJsonObject> m_mediaRequests;
};
