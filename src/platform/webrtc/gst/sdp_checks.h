#pragma once

#include "platform/webrtc/webrtc_types.h"

#include <gst/sdp/sdp.h>

#include <QString>

#include <optional>

// Checks and look-ups on SDP texts and candidates, so that garbage from the
// peer fails the operation it was given to instead of reaching webrtcbin
// (whose own checks are lenient: it parses almost any text).
namespace gst_webrtc {

// A parsed description, or WebRtcError when the text is no SDP offer or
// answer of at least one media section. The caller frees the message.
GstSDPMessage *parseDescription(const SessionDescription &description);

// The "a=mid" of the m-line, or none.
std::optional<QString> midOf(const GstSDPMessage *sdp, guint mline);
// The m-line that carries `mid`, or none.
std::optional<guint> mlineOf(const GstSDPMessage *sdp, const QString &mid);
// The stream id of the m-line's "a=msid", or none.
std::optional<QString> msidStreamOf(const GstSDPMessage *sdp, guint mline);

// The candidate's text as webrtcbin takes it ("candidate:…"), or
// WebRtcError when it is not an ICE candidate line.
QString checkedCandidate(const QString &text);

} // namespace gst_webrtc
