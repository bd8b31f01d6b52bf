#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

// Values that pass between the call state and the WebRTC layer, named and
// spelt as the standard WebRTC interfaces name them.

// One ICE candidate as the signalling channel carries it; each field may be
// missing on the wire.
struct IceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    bool operator==(const IceCandidate &) const = default;
};

// An SDP text and its type: "offer" or "answer".
struct SessionDescription
{
    QString sdp;
    QString type;
};

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

// "new", "connecting", "connected", "disconnected", "failed", "closed".
QString toString(PeerConnectionState state);

// What every operation of the layer throws when it cannot do what it was
// asked: bad input (a garbage description or candidate, an unknown
// configuration), a device that cannot be opened, a connection already closed.
class WebRtcError : public std::runtime_error
{
public:
    explicit WebRtcError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};
