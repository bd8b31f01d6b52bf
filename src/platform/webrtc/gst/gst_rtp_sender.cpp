/*
 * Feeds one track into the connection's pipeline and lets that track be swapped while the pipeline
 * runs. Frames go from the track's source through an AppSrcSink into an appsrc and a queue, and on
 * to a pad requested from the selector. attach builds such a branch, makes it the active one and
 * then takes the old one down; replaceTrack is the awaitable way in. A failed attach leaves the
 * current branch and track as they were.
 */
#include "platform/webrtc/gst/gst_rtp_sender.h"

#include "platform/webrtc/gst/gst_media_stream_track.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/gst/peer_internals.h"
#include "platform/webrtc/gst/track_source.h"

#include <gst/app/gstappsrc.h>

namespace gst_webrtc {

// Pushes a track's frames into the connection's pipeline. Never blocks the
// track: when the pipeline falls behind, the oldest frames are dropped.
struct AppSrcSink final : FrameSink
{
    // Holds its own reference, so the appsrc outlives its removal from the pipeline for as long as
    // the source may still hold this sink.
    explicit AppSrcSink(GstElement *appsrc)
        : appsrc(GST_ELEMENT(gst_object_ref(appsrc)))
    { }
    ~AppSrcSink() override { gst_object_unref(appsrc); }

    // gst_app_src_push_sample takes no ownership of the sample and applies its caps, so a change
    // of picture size travels with the frames.
    void push(GstSample *sample) override { gst_app_src_push_sample(GST_APP_SRC(appsrc), sample); }

    GstElement *appsrc;
};

GstRtpSender::GstRtpSender(std::shared_ptr<PeerInternals> peer, QString kind, GstElement *selector)
    : m_peer(std::move(peer))
    , m_kind(std::move(kind))
    , m_selector(GST_ELEMENT(gst_object_ref(selector)))
{ }

GstRtpSender::~GstRtpSender()
{
    detach();
    gst_object_unref(m_selector);
}

std::shared_ptr<MediaStreamTrack> GstRtpSender::track() const
{
    return m_track;
}

QCoro::Task<void> GstRtpSender::replaceTrack(std::shared_ptr<MediaStreamTrack> track)
{
    // There is no co_await here: the swap is finished when the call returns, and errors reach
    // whoever awaits the task.
    if (m_peer->closed)
        throw WebRtcError(QStringLiteral("the peer connection is closed"));
    attach(track);
    co_return;
}

void GstRtpSender::attach(const std::shared_ptr<MediaStreamTrack> &track)
{
    if (!track) {
        removeBranch(m_branch);
        m_track.reset();
        return;
    }
    auto *ours = qobject_cast<GstMediaStreamTrack *>(track.get());
    if (!ours)
        throw WebRtcError(QStringLiteral("the track belongs to another WebRTC engine"));
    if (track->kind() != m_kind)
        throw WebRtcError(QStringLiteral("a %1 track cannot be sent in place of a %2 track").arg(track->kind(), m_kind));

    Branch branch;
    branch.appsrc = makeElement("appsrc");
    g_object_set(branch.appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "block", FALSE,
        "max-buffers", guint64(4), nullptr);
    gst_util_set_object_arg(G_OBJECT(branch.appsrc), "leaky-type", "downstream");
    branch.queue = makeElement("queue");
    // Zero turns off the byte and time limits, leaving the count alone: with four buffers waiting,
    // a fifth pushes out the oldest.
    g_object_set(branch.queue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    gst_util_set_object_arg(G_OBJECT(branch.queue), "leaky", "downstream");
    gst_bin_add_many(GST_BIN(m_peer->pipeline), branch.appsrc, branch.queue, nullptr);
    branch.selectorPad = gst_element_request_pad_simple(m_selector, "sink_%u");
    GstPad *queueOut = gst_element_get_static_pad(branch.queue, "src");
    const bool linked = gst_element_link(branch.appsrc, branch.queue)
        && gst_pad_link(queueOut, branch.selectorPad) == GST_PAD_LINK_OK;
    gst_object_unref(queueOut);
    if (!linked) {
        removeBranch(branch);
        throw WebRtcError(QStringLiteral("the track cannot be sent"));
    }
    // Downstream starts first, so the appsrc never pushes into a queue that is not yet running.
    gst_element_sync_state_with_parent(branch.queue);
    gst_element_sync_state_with_parent(branch.appsrc);
    g_object_set(m_selector, "active-pad", branch.selectorPad, nullptr);
    branch.frames = ours->frames();
    branch.sink = std::make_shared<AppSrcSink>(branch.appsrc);
    branch.frames->addSink(branch.sink);

    // After the swap `branch` holds the old elements, which go only now that the selector has left
    // them. On a first attach it is empty and removeBranch does nothing.
    std::swap(m_branch, branch);
    removeBranch(branch);
    m_track = track;
}

void GstRtpSender::detach()
{
    if (m_branch.frames && m_branch.sink)
        m_branch.frames->removeSink(m_branch.sink.get());
}

void GstRtpSender::removeBranch(Branch &branch)
{
    // The feed stops before the elements do. Each part is checked for null, since attach also
    // passes half-built branches.
    if (branch.frames && branch.sink)
        branch.frames->removeSink(branch.sink.get());
    if (branch.appsrc) {
        // An element must be in the NULL state before the bin drops what may be its last
        // reference.
        gst_element_set_state(branch.appsrc, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_peer->pipeline), branch.appsrc);
    }
    if (branch.queue) {
        gst_element_set_state(branch.queue, GST_STATE_NULL);
        if (branch.selectorPad) {
            GstPad *queueOut = gst_element_get_static_pad(branch.queue, "src");
            gst_pad_unlink(queueOut, branch.selectorPad);
            gst_object_unref(queueOut);
        }
        gst_bin_remove(GST_BIN(m_peer->pipeline), branch.queue);
    }
    if (branch.selectorPad) {
        gst_element_release_request_pad(m_selector, branch.selectorPad);
        // Releasing a request pad does not give back the reference that requesting it returned.
        gst_object_unref(branch.selectorPad);
    }
    branch = Branch {};
}

} // namespace gst_webrtc
