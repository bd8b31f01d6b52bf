/*
 * Turns SDP text and candidate lines into checked values. parseDescription refuses bad text with
 * WebRtcError and otherwise returns a message the caller owns. The look-ups only read such a
 * message and answer with an empty optional, not an exception, for a null message, an index past
 * the end or a missing attribute. mlineOf is built on midOf, so both agree on what counts as a
 * mid.
 */
#include "platform/webrtc/gst/sdp_checks.h"

#include <QRegularExpression>

namespace gst_webrtc {

GstSDPMessage *parseDescription(const SessionDescription &description)
{
    if (description.type != QLatin1String("offer") && description.type != QLatin1String("answer"))
        throw WebRtcError(QStringLiteral("a description's type is \"offer\" or \"answer\", not \"%1\"").arg(description.type));
    const QByteArray text = description.sdp.toUtf8();
    if (!text.startsWith("v=0"))
        throw WebRtcError(QStringLiteral("the %1 is not a session description").arg(description.type));
    // From here on each refusal frees the message before it throws, since nothing else owns the
    // raw pointer.
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new(&sdp);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), sdp)
            != GST_SDP_OK
        || !gst_sdp_message_get_origin(sdp) || gst_sdp_message_medias_len(sdp) == 0) {
        gst_sdp_message_free(sdp);
        throw WebRtcError(QStringLiteral("the %1 is not a session description with media").arg(description.type));
    }
    // One bad section refuses the whole description, so callers can rely on each section having a
    // kind, a protocol and at least one format.
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, i);
        const char *kind = gst_sdp_media_get_media(media);
        if (!kind || !gst_sdp_media_get_proto(media) || gst_sdp_media_formats_len(media) == 0) {
            gst_sdp_message_free(sdp);
            throw WebRtcError(QStringLiteral("the %1 has a malformed media section").arg(description.type));
        }
    }
    return sdp;
}

std::optional<QString> midOf(const GstSDPMessage *sdp, guint mline)
{
    if (!sdp || mline >= gst_sdp_message_medias_len(sdp))
        return std::nullopt;
    const char *mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, mline), "mid");
    if (!mid)
        return std::nullopt;
    return QString::fromUtf8(mid);
}

std::optional<guint> mlineOf(const GstSDPMessage *sdp, const QString &mid)
{
    for (guint i = 0; sdp && i < gst_sdp_message_medias_len(sdp); ++i) {
        // An m-line without a mid gives an empty optional, which equals no string, not even an
        // empty one. If a mid is repeated, the first m-line wins.
        if (midOf(sdp, i) == mid)
            return i;
    }
    return std::nullopt;
}

std::optional<QString> msidStreamOf(const GstSDPMessage *sdp, guint mline)
{
    if (!sdp || mline >= gst_sdp_message_medias_len(sdp))
        return std::nullopt;
    const char *msid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, mline), "msid");
    if (!msid)
        return std::nullopt;
    // Only the part before the first space is the stream: "cam1 v0" gives "cam1", while "- v0"
    // names no stream and gives none.
    const QString stream = QString::fromUtf8(msid).section(QLatin1Char(' '), 0, 0);
    if (stream.isEmpty() || stream == QLatin1String("-"))
        return std::nullopt;
    return stream;
}

QString checkedCandidate(const QString &text)
{
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> …
    static const QRegularExpression line(QStringLiteral(
        R"(^(?:a=)?(candidate:\S{1,32} \d{1,3} (?:udp|tcp) \d{1,10} [0-9A-Za-z.:\-]{1,255} \d{1,5} typ (?:host|srflx|prflx|relay)(?: .*)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at both ends, so surrounding text is refused; trimming first lets a
    // trailing line break through. Group 1 leaves out an optional "a=": "a=candidate:1 1 udp 99
    // host.local 5000 typ host" comes back starting at "candidate:".
    const QRegularExpressionMatch match = line.match(text.trimmed());
    if (!match.hasMatch())
        throw WebRtcError(QStringLiteral("not an ICE candidate"));
    return match.captured(1);
}

} // namespace gst_webrtc
