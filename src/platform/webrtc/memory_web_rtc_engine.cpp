/*
 * An engine that works in memory: it captures and sends nothing, but logs what is asked of it and
 * lets its user play the peer's part through the fire methods and showFrame. The engine and the
 * tracks, senders, connections and renderers it makes share one Recorder, so their entries form a
 * single list in call order. Through that Recorder a chosen operation can also be made to fail. It
 * is held by shared pointer, so these objects can still log after the engine is gone.
 */
#include "platform/webrtc/memory_web_rtc_engine.h"

#include "platform/webrtc/media_constraints.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/rtc_configuration.h"

namespace memory_webrtc {

// Logs first and throws second, so a call that was set to fail still shows in the list. The first
// word of the entry is the operation's name: "addTrack video" fails when "addTrack" is set, and
// "initialize renderer" when "initialize" is.
void Recorder::record(const QString &entry)
{
    operations.append(entry);
    const QString operation = entry.section(QLatin1Char(' '), 0, 0);
    if (failing.contains(operation))
        throw WebRtcError(QStringLiteral("%1 failed (set to fail)").arg(operation));
}

Track::Track(std::shared_ptr<Recorder> recorder, QString kind, QString label)
    : MediaStreamTrack(std::move(kind), std::move(label))
    , m_recorder(std::move(recorder))
{ }

QCoro::Task<void> Track::switchCamera()
{
    m_recorder->record(QStringLiteral("switchCamera ") + kind());
    if (kind() != QLatin1String("video"))
        throw WebRtcError(QStringLiteral("only a camera track can switch cameras"));
    ++m_switches;
    // This makes the method a coroutine, so the errors above reach the caller when it awaits the
    // task, not from the call itself.
    co_return;
}

void Track::applyEnabled(bool enabled)
{
    // Appended directly, not through record(), so setFailing has no effect here. The same goes for
    // stop, close, createRenderer and the renderer's setSource and dispose.
    m_recorder->operations.append(
        QStringLiteral("setEnabled %1 %2").arg(kind(), enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void Track::release()
{
    m_recorder->operations.append(QStringLiteral("stop ") + kind());
}

Sender::Sender(std::shared_ptr<Recorder> recorder, std::shared_ptr<MediaStreamTrack> track)
    : m_recorder(std::move(recorder))
    , m_track(std::move(track))
{ }

QCoro::Task<void> Sender::replaceTrack(std::shared_ptr<MediaStreamTrack> track)
{
    m_recorder->record(QStringLiteral("replaceTrack ") + (track ? track->label() : QStringLiteral("none")));
    // The kind is compared only when there is a track on both sides: null takes the track away,
    // and after that a track of either kind is accepted.
    if (track && m_track && track->kind() != m_track->kind())
        throw WebRtcError(QStringLiteral("replaceTrack: a %1 track cannot replace a %2 track")
                              .arg(track->kind(), m_track->kind()));
    m_track = std::move(track);
    co_return;
}

Connection::Connection(std::shared_ptr<Recorder> recorder, QJsonObject configuration)
    : m_recorder(std::move(recorder))
    , m_configuration(std::move(configuration))
{ }

// Calls on a closed connection are logged before they are refused. A failure set for the operation
// comes first and hides the "closed" error.
void Connection::checkOpen(const QString &entry)
{
    m_recorder->record(entry);
    if (isClosed())
        throw WebRtcError(QStringLiteral("the peer connection is closed"));
}

QCoro::Task<std::shared_ptr<RtpSender>> Connection::addTrack(
    std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)
{
    // The stream changes nothing here and is not logged.
    Q_UNUSED(stream);
    checkOpen(QStringLiteral("addTrack ") + (track ? track->kind() : QStringLiteral("none")));
    if (!track)
        throw WebRtcError(QStringLiteral("addTrack needs a track"));
    auto sender = std::make_shared<Sender>(m_recorder, track);
    m_senders.append(sender);
    co_return sender;
}

QCoro::Task<SessionDescription> Connection::createOffer()
{
    checkOpen(QStringLiteral("createOffer"));
    // Offers and answers draw on the same counter, so each text differs: an offer numbered 1 is
    // followed by an answer numbered 2.
    co_return SessionDescription {QStringLiteral("v=0 memory offer %1").arg(++m_descriptions), QStringLiteral("offer")};
}

QCoro::Task<SessionDescription> Connection::createAnswer()
{
    checkOpen(QStringLiteral("createAnswer"));
    // Checked before the counter moves, so a refused answer uses up no number.
    if (!m_remote || m_remote->type != QLatin1String("offer"))
        throw WebRtcError(QStringLiteral("createAnswer needs a remote offer"));
    co_return SessionDescription {QStringLiteral("v=0 memory answer %1").arg(++m_descriptions), QStringLiteral("answer")};
}

QCoro::Task<void> Connection::setLocalDescription(SessionDescription description)
{
    checkOpen(QStringLiteral("setLocalDescription ") + description.type);
    m_local = std::move(description);
    co_return;
}

QCoro::Task<void> Connection::setRemoteDescription(SessionDescription description)
{
    checkOpen(QStringLiteral("setRemoteDescription ") + description.type);
    // A refused type leaves the earlier remote description in place, though the call is already
    // logged.
    if (description.type != QLatin1String("offer") && description.type != QLatin1String("answer"))
        throw WebRtcError(QStringLiteral("a description's type is \"offer\" or \"answer\""));
    m_remote = std::move(description);
    co_return;
}

QCoro::Task<void> Connection::addIceCandidate(IceCandidate candidate)
{
    // A candidate without text is logged as the operation's name and a trailing space.
    checkOpen(QStringLiteral("addIceCandidate ") + candidate.candidate.value_or(QString()));
    if (!m_remote)
        throw WebRtcError(QStringLiteral("a candidate needs the remote description first"));
    m_candidates.append(std::move(candidate));
    co_return;
}

void Connection::close()
{
    if (isClosed())
        return;
    m_recorder->operations.append(QStringLiteral("close"));
    // The state changes without connectionStateChanged being emitted; that signal comes from
    // fireConnectionState alone.
    m_state = PeerConnectionState::Closed;
}

void Connection::fireIceCandidate(const IceCandidate &candidate)
{
    if (!isClosed())
        Q_EMIT iceCandidate(candidate);
}

void Connection::fireConnectionState(PeerConnectionState state)
{
    if (isClosed())
        return;
    // Stored before the signal, so a slot that asks the connection for its state sees the new one.
    m_state = state;
    Q_EMIT connectionStateChanged(state);
}

void Connection::fireTrack(TrackEvent event)
{
    if (isClosed())
        return;
    // An event without streams gets a fresh one holding its track, so listeners can count on at
    // least one stream. The event is taken by value, so the caller's copy stays as it was.
    if (event.streams.isEmpty()) {
        auto stream = std::make_shared<MediaStream>();
        stream->addTrack(event.track);
        event.streams.append(stream);
    }
    Q_EMIT track(event);
}

Renderer::Renderer(std::shared_ptr<Recorder> recorder)
    : m_recorder(std::move(recorder))
{ }

QCoro::Task<void> Renderer::initialize()
{
    m_recorder->record(QStringLiteral("initialize renderer"));
    m_initialized = true;
    co_return;
}

void Renderer::setSource(std::shared_ptr<MediaStream> stream)
{
    m_recorder->operations.append(QStringLiteral("setSource renderer"));
    m_source = std::move(stream);
    // Only a null source clears the picture. A new stream keeps the last frame until showFrame
    // replaces it, and clearing emits no frameChanged.
    if (!m_source)
        m_frame = {};
}

void Renderer::dispose()
{
    m_recorder->operations.append(QStringLiteral("dispose renderer"));
    m_disposed = true;
    m_source.reset();
    m_frame = {};
}

void Renderer::showFrame(const QImage &frame)
{
    // After dispose() frames are dropped without a signal, so the picture stays empty.
    if (m_disposed)
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
}

} // namespace memory_webrtc

using namespace memory_webrtc;

MemoryWebRtcEngine::MemoryWebRtcEngine()
    : m_recorder(std::make_shared<Recorder>())
{ }

MemoryWebRtcEngine::~MemoryWebRtcEngine() = default;

QCoro::Task<std::shared_ptr<PeerConnection>> MemoryWebRtcEngine::createPeerConnection(QJsonObject configuration)
{
    m_recorder->record(QStringLiteral("createPeerConnection"));
    // The parsed result is not kept; the connection gets the raw JSON. The call has to come before
    // the move below, which empties the object.
    RtcConfiguration::parse(configuration);
    auto connection = std::make_shared<Connection>(m_recorder, std::move(configuration));
    m_connections.append(connection);
    co_return connection;
}

QCoro::Task<std::shared_ptr<MediaStream>> MemoryWebRtcEngine::getUserMedia(QJsonObject constraints)
{
    m_recorder->record(QStringLiteral("getUserMedia"));
    // Noted before parsing, so constraints that are then refused are kept too. A request that
    // record() makes fail does not get this far.
    m_mediaRequests.append(constraints);
    const MediaConstraints parsed = MediaConstraints::parse(constraints);
    auto stream = std::make_shared<MediaStream>();
    if (parsed.audio)
        stream->addTrack(std::make_shared<Track>(m_recorder, QStringLiteral("audio"), QStringLiteral("microphone")));
    if (parsed.video) {
        // Only "environment" gives the track labelled "back"; any other text gives "front".
        const bool back = parsed.video->facingMode == QLatin1String("environment");
        stream->addTrack(std::make_shared<Track>(
            m_recorder, QStringLiteral("video"), back ? QStringLiteral("back") : QStringLiteral("front")));
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<MediaStream>> MemoryWebRtcEngine::getDisplayMedia(QJsonObject constraints)
{
    m_recorder->record(QStringLiteral("getDisplayMedia"));
    m_mediaRequests.append(constraints);
    const MediaConstraints parsed = MediaConstraints::parse(constraints);
    // {"audio": true} passes the parser but is refused here. With both kinds asked, the stream
    // still holds just the screen track.
    if (!parsed.video)
        throw WebRtcError(QStringLiteral("display capture needs video"));
    auto stream = std::make_shared<MediaStream>();
    stream->addTrack(std::make_shared<Track>(m_recorder, QStringLiteral("video"), QStringLiteral("screen")));
    co_return stream;
}

std::shared_ptr<VideoRenderer> MemoryWebRtcEngine::createRenderer()
{
    m_recorder->operations.append(QStringLiteral("createRenderer"));
    auto renderer = std::make_shared<Renderer>(m_recorder);
    m_renderers.append(renderer);
    return renderer;
}

QStringList MemoryWebRtcEngine::operations() const
{
    return m_recorder->operations;
}

// Empties the log only; operations set to fail stay so.
void MemoryWebRtcEngine::clearOperations()
{
    m_recorder->operations.clear();
}

// The name is the first word of a log entry. It fails on each call, not just the next, until it is
// turned off again.
void MemoryWebRtcEngine::setFailing(const QString &operation, bool failing)
{
    if (failing)
        m_recorder->failing.insert(operation);
    else
        m_recorder->failing.remove(operation);
}
