/*
 * Helpers for starting GStreamer, making elements, aligning pipeline clocks, reading bus messages,
 * stopping pipelines and restricting ICE. They keep no state between calls apart from the
 * once-flag of the initialisation.
 */
#include "platform/webrtc/gst/gst_support.h"

#include "platform/platform_log.h"
#include "platform/webrtc/webrtc_types.h"

// GIO (under libnice) names a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#pragma pop_macro("signals")

#include <QStringList>

#include <mutex>

namespace gst_webrtc {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement *makeElement(const char *factory, const char *name)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw WebRtcError(QStringLiteral("the GStreamer element %1 is missing").arg(QLatin1String(factory)));
    // The reference is still floating: the bin the element is added to takes it over.
    return element;
}

void shareClock(GstElement *pipeline, GstClockTime baseTime)
{
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    // Without this the pipeline would choose a new base time on its way to PLAYING and overwrite
    // the one set below. With a shared base of 10 s, a clock at 12 s means running time 2 s in
    // each pipeline.
    gst_element_set_start_time(pipeline, GST_CLOCK_TIME_NONE);
    gst_element_set_base_time(pipeline, baseTime);
}

QString messageText(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, &debug);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    // Other message types leave `error` null and get the fallback text. The source's name goes in
    // front, as in "mic0: unknown error".
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (GST_MESSAGE_SRC(message))
        text = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + QStringLiteral(": ") + text;
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

void stopPipeline(GstElement *pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // Waits without a time limit. Never call this from one of the pipeline's own streaming
    // threads: it would wait for itself.
    gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
}

void limitIceToAddresses(GstElement *webrtcbin, const QStringList &addresses)
{
    GstObject *ice = nullptr;
    // g_object_get returns new references, released below. Call this before gathering starts, as
    // the addresses are read then.
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    NiceAgent *agent = nullptr;
    if (ice)
        g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        g_object_set(agent, "upnp", FALSE, nullptr);
        for (const QString &text : addresses) {
            NiceAddress address;
            nice_address_init(&address);
            // A text that does not parse is skipped and the others still count. If none is added,
            // libnice picks the addresses itself.
            if (nice_address_set_from_string(&address, text.toUtf8().constData()))
                nice_agent_add_local_address(agent, &address);
            else
                qCWarning(lcPlatform) << "WebRtcEngine: not a local address:" << text;
        }
        g_object_unref(agent);
    } else {
        qCWarning(lcPlatform) << "WebRtcEngine: the ICE agent cannot be limited to the local addresses";
    }
    if (ice)
        gst_object_unref(ice);
}

} // namespace gst_webrtc
