#pragma once

#include "platform/webrtc/rtp_sender.h"

#include <gst/gst.h>

#include <QString>

#include <memory>

namespace gst_webrtc {

class GstMediaStreamTrack;
class TrackSource;
struct PeerInternals;

// One sent track: the track's frames enter the connection's pipeline through
// an appsrc of their own, and an input-selector in front of the encoder picks
// which appsrc is sent. Replacing the track adds the new appsrc, switches the
// selector and drops the old one: the encoder, payloader and transceiver stay,
// so nothing is negotiated again.
class GstRtpSender final : public RtpSender
{
public:
    GstRtpSender(std::shared_ptr<PeerInternals> peer, QString kind, GstElement *selector);
    ~GstRtpSender() override;

    std::shared_ptr<MediaStreamTrack> track() const override;
    QCoro::Task<void> replaceTrack(std::shared_ptr<MediaStreamTrack> track) override;

    QString kind() const { return m_kind; }
    // Throws WebRtcError for a track of another backend or kind.
    void attach(const std::shared_ptr<MediaStreamTrack> &track);
    // The connection closes: no frame is pushed once it returns.
    void detach();

private:
    struct Branch
    {
        GstElement *appsrc = nullptr;
        GstElement *queue = nullptr;
        GstPad *selectorPad = nullptr;
        std::shared_ptr<struct AppSrcSink> sink;
        std::shared_ptr<TrackSource> frames;
    };
    void removeBranch(Branch &branch);

    std::shared_ptr<PeerInternals> m_peer;
    QString m_kind;
    GstElement *m_selector;
    Branch m_branch;
    std::shared_ptr<MediaStreamTrack> m_track;
};

} // namespace gst_webrtc
