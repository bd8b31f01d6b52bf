/*
 * Runs one WebRTC connection as a GStreamer pipeline around webrtcbin. Outgoing tracks pass a
 * selector and an encoder into a requested pad; incoming pads get a decoding branch, built on the
 * streaming thread, that ends in a source of frames or an audio sink. Callbacks on GStreamer
 * threads hold the shared internals and post their results to the UI thread, where signals are
 * emitted and waiting coroutines resume. Closing is final: it shuts that queue before the pipeline
 * stops, returns the echo probe and fails the operations still pending.
 */
#include "platform/webrtc/gst/gst_peer_connection.h"

#include "platform/platform_log.h"
#include "platform/webrtc/gst/engine_shared.h"
#include "platform/webrtc/gst/gst_media_stream_track.h"
#include "platform/webrtc/gst/gst_rtp_sender.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/gst/media_chains.h"
#include "platform/webrtc/gst/peer_internals.h"
#include "platform/webrtc/gst/sdp_checks.h"
#include "platform/webrtc/gst/track_source.h"
#include "platform/webrtc/media_stream.h"

#include <gst/app/gstappsink.h>
#include <gst/webrtc/webrtc.h>

#include <QPointer>
#include <QTimer>

namespace gst_webrtc {

namespace {

using PeerRef = std::shared_ptr<PeerInternals>;

// Each signal connection owns a heap copy of the shared pointer; GLib calls this when it drops the
// closure.
void deletePeerRef(gpointer data, GClosure * = nullptr)
{
    delete static_cast<PeerRef *>(data);
}

// The description's SDP text, or empty.
QString sdpText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// A description property of webrtcbin ("local-description" …), or null; the
// caller frees it.
GstWebRTCSessionDescription *descriptionOf(GstElement *webrtcbin, const char *property)
{
    // The property is a boxed type, so g_object_get hands out a copy that stays valid when
    // webrtcbin replaces its own.
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(webrtcbin, property, &description, nullptr);
    return description;
}

// Frees the description at the end of the scope, also when an exception leaves it, as in
// addIceCandidate. What sdp() returns is valid only as long as the holder.
struct DescriptionHolder
{
    explicit DescriptionHolder(GstWebRTCSessionDescription *d)
        : description(d)
    { }
    ~DescriptionHolder()
    {
        if (description)
            gst_webrtc_session_description_free(description);
    }
    const GstSDPMessage *sdp() const { return description ? description->sdp : nullptr; }
    GstWebRTCSessionDescription *description;
};

PeerConnectionState fromWebrtcbin(GstWebRTCPeerConnectionState state)
{
    // Without a default case compilers can warn of a state left out; a value outside the enum
    // counts as New.
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::Closed;
    }
    return PeerConnectionState::New;
}

// Travels with one promise: the queue to answer through and the handler to run there. It holds the
// queue's shared part, not the connection, so a late reply does not depend on the connection's
// lifetime.
struct PromiseData
{
    std::shared_ptr<MainThreadQueue::Shared> ui;
    std::function<void(const std::shared_ptr<GstStructure> &)> onReply;
};

void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *promiseData = static_cast<PromiseData *>(data);
    // The promise has already changed when this runs, so the wait returns at once and only reads
    // the outcome.
    const GstPromiseResult result = gst_promise_wait(promise);
    const GstStructure *reply = result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    // The reply belongs to the promise, while the handler runs later on the UI thread, hence the
    // copy. The handler sees one of three things: the copied reply, null for a reply without
    // content, or the "interrupted" structure made here when no reply came.
    std::shared_ptr<GstStructure> copy;
    if (reply)
        copy.reset(gst_structure_copy(reply), gst_structure_free);
    else if (result != GST_PROMISE_RESULT_REPLIED)
        copy.reset(gst_structure_new("interrupted", "interrupted", G_TYPE_BOOLEAN, TRUE, nullptr), gst_structure_free);
    promiseData->ui->post([onReply = promiseData->onReply, copy] { onReply(copy); });
}

void deletePromiseData(gpointer data)
{
    delete static_cast<PromiseData *>(data);
}

// The error text of a promise reply, or empty when it reports success.
QString replyError(const std::shared_ptr<GstStructure> &reply)
{
    // Null is success here, because onPromiseChanged gives an interrupted promise a structure of
    // its own.
    if (!reply)
        return {};
    if (gst_structure_has_name(reply.get(), "interrupted"))
        return QStringLiteral("the operation was interrupted");
    // The field's presence alone means failure, even if it holds no GError. The error read out is
    // a copy and must be freed here.
    if (gst_structure_has_field(reply.get(), "error")) {
        GError *error = nullptr;
        gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr);
        QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("failed");
        if (error)
            g_error_free(error);
        return text;
    }
    return {};
}

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const PeerRef &peer = *static_cast<PeerRef *>(data);
    // The signal's string lasts only for this call, so it is copied. The owner is used only inside
    // the posted function, on the UI thread.
    peer->ui->post([owner = peer->owner, mline, text = QString::fromUtf8(candidate)] {
        owner->onLocalCandidate(mline, text);
    });
}

void onStateNotify(GObject *, GParamSpec *, gpointer data)
{
    const PeerRef &peer = *static_cast<PeerRef *>(data);
    // The state is not carried along: updateState reads it afresh, so a burst of notifications
    // settles on the newest value.
    peer->ui->post([owner = peer->owner] { owner->onWebrtcStateChanged(); });
}

GstFlowReturn onRemoteVideoSample(GstAppSink *sink, gpointer data)
{
    // The pull hands over a reference, released after delivery. Null means that the stream has
    // ended or the sink has stopped.
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    (*static_cast<std::shared_ptr<TrackSource> *>(data))->deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void deleteSourceRef(gpointer data)
{
    delete static_cast<std::shared_ptr<TrackSource> *>(data);
}

GstFlowReturn onPlayedSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    // The bytes are read as 16-bit samples, so 960 bytes count as 480; the audio decoding chain
    // has to end in that format. recordPlayed copies them, so the buffer can be unmapped right
    // after.
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        (*static_cast<std::shared_ptr<EngineShared> *>(data))
            ->recordPlayed(reinterpret_cast<const qint16 *>(map.data), map.size / sizeof(qint16));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void deleteEngineRef(gpointer data)
{
    delete static_cast<std::shared_ptr<EngineShared> *>(data);
}

// The peer's media, decoded: video into a source of frames for renderers,
// audio to the speakers (or to memory) through the echo probe. Runs on a
// streaming thread, so the branch is linked before any data reaches the pad.
void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const PeerRef &peer = *static_cast<PeerRef *>(data);
    // Pads requested by addTrack are announced here too; only source pads carry the peer's media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Caps may not be fixed yet, in which case the pad is asked what it could carry. The "media"
    // field of the first structure then decides: "audio" and "video" get a branch, anything else
    // is left unlinked.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString kind = caps && !gst_caps_is_empty(caps)
        ? QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"))
        : QString();
    if (caps)
        gst_caps_unref(caps);
    if (kind != QLatin1String("audio") && kind != QLatin1String("video"))
        return;

    // The mid names the media section this pad belongs to; onRemoteTrack uses it to find the
    // stream's id. It stays empty when there is no transceiver or it has no mid yet.
    QString mid;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *text = nullptr;
        g_object_get(transceiver, "mid", &text, nullptr);
        mid = QString::fromUtf8(text);
        g_free(text);
        gst_object_unref(transceiver);
    }

    const bool video = kind == QLatin1String("video");
    GError *error = nullptr;
    // TRUE makes ghost pads for the unlinked ends, so the whole chain links like one element
    // through "sink" and "src".
    GstElement *decode
        = gst_parse_bin_from_description(video ? chains::videoDecode : chains::audioDecode, TRUE, &error);
    if (!decode) {
        qCWarning(lcPlatform) << "PeerConnection: the peer's" << kind << "cannot be decoded:"
                              << (error ? error->message : "");
        if (error)
            g_error_free(error);
        return;
    }
    // For video the sink delivers pictures into this source; for audio it is given the volume
    // element instead. The track made later on the UI thread shares it.
    auto frames = std::make_shared<TrackSource>(kind);
    std::vector<GstElement *> chain {decode};
    if (video) {
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        // Pictures are handed on as soon as they are decoded, without waiting for their time on
        // the clock. At most two are queued; beyond that the oldest gives way.
        g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onRemoteVideoSample;
        // The sink owns this heap copy and frees it through deleteSourceRef, so the source lives
        // as long as the callback can run.
        gst_app_sink_set_callbacks(
            GST_APP_SINK(sink), &callbacks, new std::shared_ptr<TrackSource>(frames), deleteSourceRef);
        chain.push_back(sink);
    } else {
        GstElement *volume = gst_element_factory_make("volume", nullptr);
        frames->setVolume(volume);
        chain.push_back(volume);
        // Another connection may hold the probe; the audio then plays without it. The flag tells
        // close() to take the probe out and give it back.
        if (GstElement *probe = peer->engine->takeEchoProbe()) {
            peer->holdsEchoProbe = true;
            chain.push_back(probe);
        }
        GstElement *sink = nullptr;
        if (peer->engine->settings().audioOutput == GstWebRtcSettings::AudioOutput::Memory) {
            sink = gst_element_factory_make("appsink", nullptr);
            g_object_set(sink, "sync", FALSE, "enable-last-sample", FALSE, nullptr);
            GstAppSinkCallbacks callbacks {};
            callbacks.new_sample = onPlayedSample;
            gst_app_sink_set_callbacks(
                GST_APP_SINK(sink), &callbacks, new std::shared_ptr<EngineShared>(peer->engine), deleteEngineRef);
        } else {
            sink = gst_element_factory_make("autoaudiosink", nullptr);
        }
        chain.push_back(sink);
    }
    // The bin takes over the floating references of new elements. The probe is already owned by
    // the engine, so for it the bin adds a reference of its own.
    for (GstElement *element : chain)
        gst_bin_add(GST_BIN(peer->pipeline), element);
    bool linked = true;
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        linked = linked && gst_element_link(chain[i], chain[i + 1]);
    // States are raised from the sink back to the decoder, so each element finds the next one
    // ready when data comes.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    // The peer's pad is linked last: from then on data can flow into the branch.
    GstPad *input = gst_element_get_static_pad(decode, "sink");
    linked = linked && gst_pad_link(pad, input) == GST_PAD_LINK_OK;
    gst_object_unref(input);
    if (!linked) {
        qCWarning(lcPlatform) << "PeerConnection: the peer's" << kind << "cannot be played";
        return;
    }
    peer->ui->post([owner = peer->owner, frames, kind, mid] { owner->onRemoteTrack(frames, kind, mid); });
}

using PacketTime = std::shared_ptr<std::atomic<gint64>>;

// Runs on the transport's streaming thread for each buffer or buffer list. It only stores the
// time, in microseconds, in an atomic that updateState reads on the UI thread, so packets do not
// wait for a lock.
GstPadProbeReturn onTransportPacket(GstPad *, GstPadProbeInfo *, gpointer data)
{
    **static_cast<PacketTime *>(data) = g_get_monotonic_time();
    return GST_PAD_PROBE_OK;
}

void deletePacketTime(gpointer data)
{
    delete static_cast<PacketTime *>(data);
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer)
{
    // Called on whichever thread posts the message. Errors are logged and leave the connection's
    // state alone; dropping every message keeps the bus from filling up, as nothing here reads it.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        qCWarning(lcPlatform) << "PeerConnection:" << messageText(message);
    return GST_BUS_DROP;
}

} // namespace

GstPeerConnection::GstPeerConnection(std::shared_ptr<EngineShared> engine, const RtcConfiguration &configuration)
    : m_engine(std::move(engine))
    , m_peer(std::make_shared<PeerInternals>())
    , m_ui(this)
{
    // The internals are filled in before any handler is connected, since the handlers read them
    // from other threads.
    m_peer->engine = m_engine;
    m_peer->ui = m_ui.shared();
    m_peer->owner = this;
    m_peer->pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    shareClock(m_peer->pipeline, m_engine->baseTime());
    // This extra reference belongs to the internals, beside the one the pipeline's bin holds.
    m_peer->webrtcbin = GST_ELEMENT(gst_object_ref(makeElement("webrtcbin")));
    GstElement *webrtcbin = m_peer->webrtcbin;
    gst_bin_add(GST_BIN(m_peer->pipeline), webrtcbin);

    // Max-bundle puts all media on one transport. With relayOnly, ICE uses TURN candidates alone,
    // so a connection then needs a working TURN server.
    g_object_set(webrtcbin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "ice-transport-policy",
        configuration.relayOnly ? GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY : GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL,
        nullptr);
    if (!configuration.stunServer.isEmpty())
        g_object_set(webrtcbin, "stun-server", configuration.stunServer.toUtf8().constData(), nullptr);
    for (const QString &turn : configuration.turnServers) {
        // A refused server is only logged; the others are still tried.
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtcbin, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            qCWarning(lcPlatform) << "PeerConnection: a TURN server was refused by webrtcbin";
    }
    if (!m_engine->settings().iceLocalAddresses.isEmpty())
        limitIceToAddresses(webrtcbin, m_engine->settings().iceLocalAddresses);

    // Handlers are connected before the pipeline plays, so no early candidate, state or pad is
    // missed. Each has its own PeerRef, which keeps the internals alive while it can be called.
    g_signal_connect_data(webrtcbin, "on-ice-candidate", G_CALLBACK(onIceCandidate), new PeerRef(m_peer),
        deletePeerRef, GConnectFlags(0));
    g_signal_connect_data(webrtcbin, "notify::connection-state", G_CALLBACK(onStateNotify), new PeerRef(m_peer),
        deletePeerRef, GConnectFlags(0));
    g_signal_connect_data(
        webrtcbin, "pad-added", G_CALLBACK(onPadAdded), new PeerRef(m_peer), deletePeerRef, GConnectFlags(0));
    GstBus *bus = gst_element_get_bus(m_peer->pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, nullptr, nullptr);
    gst_object_unref(bus);

    m_watchdog = new QTimer(this);
    // A fifth of the silence limit, held between 20 ms and one second: a limit of 50 ms gives 20,
    // 2 s gives 400 ms, and 10 s gives 1000 ms instead of 2000.
    const auto checkEvery = std::max<std::chrono::milliseconds>(
        m_engine->settings().disconnectedAfter / 5, std::chrono::milliseconds(20));
    m_watchdog->setInterval(std::min<std::chrono::milliseconds>(checkEvery, std::chrono::milliseconds(1000)));
    connect(m_watchdog, &QTimer::timeout, this, &GstPeerConnection::updateState);

    if (gst_element_set_state(m_peer->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The destructor does not run when a constructor throws, so the teardown is done by hand.
        close();
        throw WebRtcError(QStringLiteral("the peer connection cannot start"));
    }
}

GstPeerConnection::~GstPeerConnection()
{
    close();
}

void GstPeerConnection::ensureOpen() const
{
    if (m_peer->closed)
        throw WebRtcError(QStringLiteral("the peer connection is closed"));
}

template <typename T> Completion<T> GstPeerConnection::pending()
{
    // Copies of a completion share one state, so the stored function lets close() fail the very
    // one being awaited. If it has settled by then, the failure is ignored.
    Completion<T> completion;
    m_pendingFails.append([completion](const QString &message) mutable { completion.fail(message); });
    return completion;
}

void GstPeerConnection::emitWithPromise(
    const char *signal, gpointer argument, std::function<void(const Reply &)> onReply)
{
    // The promise owns this data and frees it through deletePromiseData. webrtcbin keeps its own
    // reference to the promise while it works, so the one made here is dropped after the emission.
    auto *data = new PromiseData {m_ui.shared(), std::move(onReply)};
    GstPromise *promise = gst_promise_new_with_change_func(onPromiseChanged, data, deletePromiseData);
    g_signal_emit_by_name(m_peer->webrtcbin, signal, argument, promise);
    gst_promise_unref(promise);
}

QCoro::Task<std::shared_ptr<RtpSender>> GstPeerConnection::addTrack(
    std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)
{
    Q_UNUSED(stream);
    ensureOpen();
    if (!qobject_cast<GstMediaStreamTrack *>(track.get()))
        throw WebRtcError(QStringLiteral("addTrack needs a track of this WebRTC engine"));
    if (track->isEnded())
        throw WebRtcError(QStringLiteral("the track was stopped"));
    const bool video = track->kind() == QLatin1String("video");
    GError *error = nullptr;
    GstElement *encode = gst_parse_bin_from_description(video ? chains::videoEncode : chains::audioEncode, TRUE, &error);
    if (!encode) {
        const QString text = QString::fromUtf8(error ? error->message : "");
        if (error)
            g_error_free(error);
        throw WebRtcError(QStringLiteral("the %1 encoder cannot be made: %2").arg(track->kind(), text));
    }
    // The order is selector, encoder, webrtcbin. Because the selector comes before the encoder,
    // its input can change while the encoder and the negotiated pad stay as they are.
    GstElement *selector = makeElement("input-selector");
    g_object_set(selector, "sync-streams", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(m_peer->pipeline), selector, encode, nullptr);
    GstPad *rtpOut = gst_element_get_static_pad(encode, "src");
    // Requesting the pad is also what gives it a transceiver, so this comes before the lookup
    // below.
    GstPad *webrtcIn = gst_element_request_pad_simple(m_peer->webrtcbin, "sink_%u");
    const bool linked = gst_element_link(selector, encode) && webrtcIn
        && gst_pad_link(rtpOut, webrtcIn) == GST_PAD_LINK_OK;
    gst_object_unref(rtpOut);
    if (!linked) {
        if (webrtcIn)
            gst_object_unref(webrtcIn);
        throw WebRtcError(QStringLiteral("the %1 track cannot be sent").arg(track->kind()));
    }
    // The offer needs the codec before any frame has passed.
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(webrtcIn, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstCaps *codec = gst_caps_from_string(video ? chains::videoRtpCaps : chains::audioRtpCaps);
        // Sendrecv lets one media section carry this track and the peer's answering one.
        g_object_set(transceiver, "codec-preferences", codec, "direction",
            GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
        gst_caps_unref(codec);
        gst_object_unref(transceiver);
    }
    // Drops only the reference from the request; the pad itself stays with webrtcbin.
    gst_object_unref(webrtcIn);
    // Downstream first again: the encoder is up before the selector can push into it, and both
    // before the sender attaches the track.
    gst_element_sync_state_with_parent(encode);
    gst_element_sync_state_with_parent(selector);

    auto sender = std::make_shared<GstRtpSender>(m_peer, track->kind(), selector);
    sender->attach(track);
    m_senders.append(sender);
    co_return sender;
}

// Asks webrtcbin for an offer or an answer and waits for the promise's reply. The signal and field
// pointers are kept as they are across the wait, so callers must pass string literals or others
// that last as long.
QCoro::Task<SessionDescription> GstPeerConnection::createDescription(
    const char *signal, const char *field, QString type)
{
    ensureOpen();
    // Registered before the signal goes out, so close() can end the wait at any point from here.
    Completion<SessionDescription> done = pending<SessionDescription>();
    emitWithPromise(signal, nullptr, [done, field, type](const Reply &reply) mutable {
        GstWebRTCSessionDescription *description = nullptr;
        // The structure gives out a copy of the description, which is why it is freed below.
        if (reply && replyError(reply).isEmpty())
            gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        // A reply that has neither an error nor the field fails too, as "create offer failed: no
        // description".
        if (!description) {
            const QString error = replyError(reply);
            done.fail(QStringLiteral("create %1 failed: %2").arg(type, error.isEmpty() ? QStringLiteral("no description") : error));
            return;
        }
        // The waiting coroutine resumes inside this call; it gets text of its own, so the
        // description can be freed afterwards.
        done.resolve(SessionDescription {sdpText(description), type});
        gst_webrtc_session_description_free(description);
    });
    co_return co_await done;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer()
{
    return createDescription("create-offer", "offer", QStringLiteral("offer"));
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer()
{
    return createDescription("create-answer", "answer", QStringLiteral("answer"));
}

QCoro::Task<void> GstPeerConnection::setDescription(const char *signal, SessionDescription description)
{
    ensureOpen();
    // Parsing comes first, so a description it rejects never reaches webrtcbin. The message passes
    // to the session description made next and is freed with it.
    GstSDPMessage *sdp = parseDescription(description);
    GstWebRTCSessionDescription *gstDescription = gst_webrtc_session_description_new(
        description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    Completion<> done = pending<std::monostate>();
    emitWithPromise(signal, gstDescription, [done, signal](const Reply &reply) mutable {
        const QString error = replyError(reply);
        if (error.isEmpty())
            done.resolve();
        else
            done.fail(QStringLiteral("%1 failed: %2").arg(QLatin1String(signal), error));
    });
    // webrtcbin has taken its own copy during the emission, so this one need not last through the
    // wait.
    gst_webrtc_session_description_free(gstDescription);
    co_await done;
}

QCoro::Task<void> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    return setDescription("set-local-description", std::move(description));
}

QCoro::Task<void> GstPeerConnection::setRemoteDescription(SessionDescription description)
{
    return setDescription("set-remote-description", std::move(description));
}

QCoro::Task<void> GstPeerConnection::addIceCandidate(IceCandidate candidate)
{
    ensureOpen();
    // An empty candidate ends the peer's list; webrtcbin needs nothing for it.
    if (!candidate.candidate || candidate.candidate->trimmed().isEmpty())
        co_return;
    const DescriptionHolder remote(descriptionOf(m_peer->webrtcbin, "remote-description"));
    if (!remote.sdp())
        throw WebRtcError(QStringLiteral("a candidate needs the remote description first"));
    const QString text = checkedCandidate(*candidate.candidate);
    std::optional<guint> mline;
    // The mid is preferred; the index serves when the mid is absent or matches no section. With
    // two sections, indexes 0 and 1 are accepted and 2 is not. A negative index is turned away
    // before the cast to unsigned.
    if (candidate.sdpMid)
        mline = mlineOf(remote.sdp(), *candidate.sdpMid);
    if (!mline && candidate.sdpMLineIndex && *candidate.sdpMLineIndex >= 0
        && guint(*candidate.sdpMLineIndex) < gst_sdp_message_medias_len(remote.sdp()))
        mline = guint(*candidate.sdpMLineIndex);
    if (!mline)
        throw WebRtcError(QStringLiteral("the candidate names no media section of the remote description"));
    g_signal_emit_by_name(m_peer->webrtcbin, "add-ice-candidate", *mline, text.toUtf8().constData());
}

QList<std::shared_ptr<RtpSender>> GstPeerConnection::senders() const
{
    QList<std::shared_ptr<RtpSender>> senders;
    for (const auto &sender : m_senders)
        senders.append(sender);
    return senders;
}

// Order matters throughout: callbacks are cut off first, then the pipeline stops, and only then
// are the probe, the tracks and the waiters dealt with. A second call, such as the destructor's,
// does nothing.
void GstPeerConnection::close()
{
    if (m_peer->closed)
        return;
    m_peer->closed = true;
    // Set without emitting connectionStateChanged; updateState returns early from now on.
    m_state = PeerConnectionState::Closed;
    // Streaming threads can still post until the pipeline has stopped, so the queue to this object
    // is shut beforehand.
    m_ui.close();
    m_watchdog->stop();
    for (const auto &sender : std::as_const(m_senders))
        sender->detach();
    // Each handler has its own data pointer, so handlers are matched by function alone. The
    // internals hold webrtcbin and its handlers hold the internals; disconnecting breaks that
    // cycle.
    g_signal_handlers_disconnect_matched(
        m_peer->webrtcbin, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onIceCandidate), nullptr);
    g_signal_handlers_disconnect_matched(
        m_peer->webrtcbin, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onStateNotify), nullptr);
    g_signal_handlers_disconnect_matched(
        m_peer->webrtcbin, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onPadAdded), nullptr);
    stopPipeline(m_peer->pipeline);
    // Read only after the stop, because onPadAdded may set the flag on a streaming thread until
    // then. The exchange clears it in the same step.
    if (m_peer->holdsEchoProbe.exchange(false)) {
        // The probe goes back to the engine for the next call.
        GstElement *probe = gst_bin_get_by_name(GST_BIN(m_peer->pipeline), m_engine->echoProbeName().toUtf8().constData());
        if (probe) {
            // An element has one parent at a time, so the probe leaves this bin before the engine
            // may lend it again. The unref drops the lookup's reference; the engine's own keeps
            // the probe alive.
            gst_bin_remove(GST_BIN(m_peer->pipeline), probe);
            gst_object_unref(probe);
        }
        m_engine->giveBackEchoProbe();
    }
    // Tracks are held weakly here; those still in use elsewhere are stopped so that their holders
    // see them end.
    for (const auto &weak : std::as_const(m_remoteTracks)) {
        if (auto track = weak.lock())
            track->stop();
    }
    m_remoteTracks.clear();
    m_remoteStreams.clear();
    // fail() only queues the wake-up, so no waiter runs inside close() or adds to this list while
    // it is walked.
    for (auto &fail : m_pendingFails)
        fail(QStringLiteral("the peer connection was closed"));
    m_pendingFails.clear();
}

void GstPeerConnection::onLocalCandidate(guint mline, const QString &candidate)
{
    // webrtcbin gives only the section's index; the matching mid is looked up in the local
    // description.
    const DescriptionHolder local(descriptionOf(m_peer->webrtcbin, "local-description"));
    Q_EMIT iceCandidate(IceCandidate {candidate, midOf(local.sdp(), mline), int(mline)});
}

void GstPeerConnection::onWebrtcStateChanged()
{
    // Transport elements may have appeared with this change, so their packets are watched before
    // silence is judged.
    watchPackets();
    updateState();
}

// Works out the state from webrtcbin's word and the time since the last packet. Both the state
// notification and the watchdog's tick lead here, so silence is noticed even when webrtcbin
// reports nothing.
void GstPeerConnection::updateState()
{
    if (m_peer->closed)
        return;
    GstWebRTCPeerConnectionState raw = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_peer->webrtcbin, "connection-state", &raw, nullptr);
    PeerConnectionState state = fromWebrtcbin(raw);
    if (state == PeerConnectionState::Connected) {
        // Silence is counted from the moment of connecting, not from an older stamp; the max keeps
        // a later packet time if one is already stored.
        if (!m_watchdog->isActive()) {
            *m_peer->lastPacketUs = std::max<gint64>(*m_peer->lastPacketUs, g_get_monotonic_time());
            m_watchdog->start();
        }
        // webrtcbin keeps saying "connected" when the peer has gone (it does
        // not check consent): silence from the peer decides instead.
        const auto silent = std::chrono::microseconds(g_get_monotonic_time() - *m_peer->lastPacketUs);
        const GstWebRtcSettings &settings = m_engine->settings();
        // With limits of, say, 5 and 20 seconds, 7 seconds of silence give Disconnected and 21
        // give Failed. A packet brings Disconnected back to Connected at the next check, but
        // Failed stays even if packets return.
        if (m_state == PeerConnectionState::Failed || silent >= settings.failedAfter)
            state = PeerConnectionState::Failed;
        else if (silent >= settings.disconnectedAfter)
            state = PeerConnectionState::Disconnected;
    }
    // The watchdog goes on while Disconnected, since it is what notices the peer's return.
    if (state == PeerConnectionState::Failed || state == PeerConnectionState::Closed)
        m_watchdog->stop();
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that asks for the state or closes the connection finds
    // the new value.
    m_state = state;
    Q_EMIT connectionStateChanged(state);
}

void GstPeerConnection::watchPackets()
{
    // Every packet from the peer comes through the transport's nicesrc
    // (webrtcbin makes one per bundle); STUN checks stay inside libnice.
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(m_peer->webrtcbin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        // Matched by factory, as the element's own name can differ from one instance to the next.
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "nicesrc") == 0) {
            GstPad *pad = gst_element_get_static_pad(element, "src");
            // The scan repeats at each state change, so the set keeps a pad from getting a second
            // probe.
            if (pad && !m_watchedPads.contains(pad)) {
                m_watchedPads.insert(pad);
                // Packets may come singly or in lists, so both kinds are watched. The probe owns
                // its copy of the shared time and frees it through deletePacketTime.
                gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    onTransportPacket, new PacketTime(m_peer->lastPacketUs), deletePacketTime);
            }
            if (pad)
                gst_object_unref(pad);
        }
        // Releases the element found and readies the value for the next step.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

// Runs on the UI thread once onPadAdded has linked the branch. It wraps the source in a track,
// finds the stream the peer put it in and announces both.
void GstPeerConnection::onRemoteTrack(std::shared_ptr<TrackSource> frames, const QString &kind, const QString &mid)
{
    auto track = std::make_shared<GstMediaStreamTrack>(kind, std::move(frames));
    m_remoteTracks.append(track);
    const DescriptionHolder remote(descriptionOf(m_peer->webrtcbin, "remote-description"));
    std::optional<QString> streamId;
    // Goes from mid to section to the stream id in its msid; if either step finds nothing, the id
    // stays unset.
    if (const std::optional<guint> mline = mlineOf(remote.sdp(), mid))
        streamId = msidStreamOf(remote.sdp(), *mline);
    // Tracks with one stream id share one MediaStream, so a peer's audio and video under the same
    // id arrive together in it.
    std::shared_ptr<MediaStream> stream = streamId ? m_remoteStreams.value(*streamId) : nullptr;
    if (!stream) {
        // A peer that names no stream still gets one, made for the track.
        stream = std::make_shared<MediaStream>(streamId.value_or(QString()));
        m_remoteStreams.insert(stream->id(), stream);
    }
    // Added before the signal, so listeners find the track already in its stream.
    stream->addTrack(track);
    Q_EMIT this->track(TrackEvent {track, {stream}});
}

} // namespace gst_webrtc
