#pragma once

#include "platform/webrtc/gst/main_thread_queue.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace gst_webrtc {

class EngineShared;
class GstPeerConnection;

// What a peer connection shares with its senders and with GStreamer's
// callbacks. The elements are touched from the UI thread only, except where
// GStreamer itself hands them to a callback.
struct PeerInternals
{
    PeerInternals() = default;
    // Frees the pipeline: the connection and every sender it made are gone.
    ~PeerInternals()
    {
        if (webrtcbin)
            gst_object_unref(webrtcbin);
        if (pipeline)
            gst_object_unref(pipeline);
    }
    PeerInternals(const PeerInternals &) = delete;
    PeerInternals &operator=(const PeerInternals &) = delete;

    std::shared_ptr<EngineShared> engine;
    std::shared_ptr<MainThreadQueue::Shared> ui;
    // Only touched through `ui`, on the UI thread.
    GstPeerConnection *owner = nullptr;
    GstElement *pipeline = nullptr;
    GstElement *webrtcbin = nullptr;
    // Set by close(), on the UI thread.
    bool closed = false;
    // When the last packet came from the peer (g_get_monotonic_time), from
    // the transport's streaming thread. Apart from the rest: the probe that
    // writes it lives in the pipeline, which must not keep all this alive.
    std::shared_ptr<std::atomic<gint64>> lastPacketUs = std::make_shared<std::atomic<gint64>>(0);
    // Whether this pipeline plays the peer's audio through the engine's echo probe.
    std::atomic<bool> holdsEchoProbe {false};
};

} // namespace gst_webrtc
