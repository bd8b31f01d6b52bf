#pragma once

#include "platform/webrtc/gst/completion.h"
#include "platform/webrtc/gst/main_thread_queue.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/rtc_configuration.h"

#include <gst/gst.h>

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class QTimer;

namespace gst_webrtc {

class EngineShared;
class GstRtpSender;
class TrackSource;
struct PeerInternals;

// A peer connection on webrtcbin (max-bundle, libnice) in a pipeline of its
// own: VP8 and Opus out through one input-selector per sender, the peer's
// media decoded into remote tracks (its audio played through the engine's
// echo probe). webrtcbin's signals and promise replies come on its own
// threads and are handed to the UI thread, dropped once the connection is
// closed.
class GstPeerConnection final : public PeerConnection
{
    Q_OBJECT
public:
    GstPeerConnection(std::shared_ptr<EngineShared> engine, const RtcConfiguration &configuration);
    ~GstPeerConnection() override;

    QCoro::Task<std::shared_ptr<RtpSender>> addTrack(
        std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream) override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
    QList<std::shared_ptr<RtpSender>> senders() const override;
    PeerConnectionState connectionState() const override { return m_state; }
    void close() override;

    // From GStreamer's threads, through the UI queue.
    void onLocalCandidate(guint mline, const QString &candidate);
    void onWebrtcStateChanged();
    void onRemoteTrack(std::shared_ptr<TrackSource> frames, const QString &kind, const QString &mid);

private:
    using Reply = std::shared_ptr<GstStructure>;
    void ensureOpen() const;
    // Emits a webrtcbin action that answers through a promise; `onReply`
    // runs on the UI thread with the reply (null when there is none).
    void emitWithPromise(const char *signal, gpointer argument, std::function<void(const Reply &)> onReply);
    template <typename T> Completion<T> pending();
    QCoro::Task<void> setDescription(const char *signal, SessionDescription description);
    QCoro::Task<SessionDescription> createDescription(const char *signal, const char *field, QString type);
    void updateState();
    void watchPackets();

    std::shared_ptr<EngineShared> m_engine;
    std::shared_ptr<PeerInternals> m_peer;
    MainThreadQueue m_ui;
    QList<std::shared_ptr<GstRtpSender>> m_senders;
    QHash<QString, std::shared_ptr<MediaStream>> m_remoteStreams;
    QList<std::weak_ptr<MediaStreamTrack>> m_remoteTracks;
    QList<std::function<void(const QString &)>> m_pendingFails;
    QSet<GstPad *> m_watchedPads;
    QTimer *m_watchdog = nullptr;
    PeerConnectionState m_state = PeerConnectionState::New;
};

} // namespace gst_webrtc
