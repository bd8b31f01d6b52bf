#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class MediaStreamTrack;

// What a peer connection sends of one local track.
class RtpSender
{
public:
    virtual ~RtpSender() = default;

    // The track being sent; nullptr after replaceTrack(nullptr).
    virtual std::shared_ptr<MediaStreamTrack> track() const = 0;
    // Sends `track` in place of the current one, of the same kind, with no
    // new offer; nullptr sends nothing. Throws WebRtcError for another kind
    // or a closed connection.
    virtual QCoro::Task<void> replaceTrack(std::shared_ptr<MediaStreamTrack> track) = 0;
};
