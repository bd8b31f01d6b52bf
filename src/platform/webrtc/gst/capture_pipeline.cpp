/*
 * Runs one capture device through a GStreamer pipeline that converts its output to a raw format
 * and hands the samples to a TrackSource. The constructor builds the chain, start() plays it and
 * waits for a first sample or a failure, and stop() ends it for good. Samples and bus messages
 * arrive on GStreamer's threads: samples go straight to the track source, while news of the first
 * frame and of errors is posted to the UI thread. The shared Feed links both sides.
 */
#include "platform/webrtc/gst/capture_pipeline.h"

#include "platform/platform_log.h"
#include "platform/webrtc/gst/engine_shared.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/gst/track_source.h"

#include <gst/app/gstappsink.h>

#include <QPointer>
#include <QTimer>

namespace gst_webrtc {

namespace {
// A camera may take a while to wake up; one that says nothing for this long
// is taken as broken.
constexpr int kFirstFrameTimeoutMs = 10000;
} // namespace

// Held jointly by the pipeline object, the sink callbacks and the bus handler, so a late callback
// still finds valid memory. The flags are atomic because different threads use them.
struct CapturePipeline::Feed
{
    std::shared_ptr<TrackSource> frames;
    std::shared_ptr<MainThreadQueue::Shared> ui;
    CapturePipeline *owner = nullptr; // only touched through `ui`, on the UI thread
    std::atomic<bool> active {true};
    std::atomic<bool> first {true};
};

namespace {

using FeedRef = std::shared_ptr<CapturePipeline::Feed>;

GstFlowReturn onSample(GstAppSink *sink, gpointer data);

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);

void deleteFeedRef(gpointer data)
{
    delete static_cast<FeedRef *>(data);
}

} // namespace

CapturePipeline::CapturePipeline(std::shared_ptr<EngineShared> engine, const CaptureDevice &device,
    CaptureFormat format, std::shared_ptr<TrackSource> frames, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_deviceName(device.name)
    , m_feed(std::make_shared<Feed>())
    , m_ui(this)
{
    m_feed->frames = std::move(frames);
    m_feed->ui = m_ui.shared();
    m_feed->owner = this;

    m_pipeline = gst_pipeline_new(nullptr);
    // A new pipeline has a floating reference; sinking it makes m_pipeline the owner.
    gst_object_ref_sink(m_pipeline);
    shareClock(m_pipeline, m_engine->baseTime());
    try {
        GstElement *source = device.makeSource();
        GstElement *sink = makeElement("appsink");
        // Samples pass on as they arrive, without waiting for their clock time; at most two are
        // queued, the oldest dropped first. Without a last sample the sink does not hold on to a
        // device buffer.
        g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
        std::vector<GstElement *> chain {source};
        if (format.kind == QLatin1String("video")) {
            // The pin sits before the scaler: a fake camera limited to 640x480 and asked for
            // 1280x720 has its picture scaled up, instead of generating 1280x720 itself.
            if (device.pinCaps && device.caps) {
                GstElement *pin = makeElement("capsfilter");
                g_object_set(pin, "caps", device.caps.get(), nullptr);
                chain.push_back(pin);
            }
            GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "framerate",
                GST_TYPE_FRACTION, format.frameRate, 1, nullptr);
            // A width or height of 0 is left out, so negotiation picks that side.
            if (format.width > 0)
                gst_caps_set_simple(caps, "width", G_TYPE_INT, format.width, nullptr);
            if (format.height > 0)
                gst_caps_set_simple(caps, "height", G_TYPE_INT, format.height, nullptr);
            GstElement *filter = makeElement("capsfilter");
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            for (const char *factory : {"videoconvert", "videoscale", "videorate"})
                chain.push_back(makeElement(factory));
            chain.push_back(filter);
        } else {
            GstCaps *caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1");
            GstElement *filter = makeElement("capsfilter");
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            chain.push_back(makeElement("audioconvert"));
            chain.push_back(makeElement("audioresample"));
            chain.push_back(filter);
            const AudioConstraints &audio = format.audio;
            // Left out when no processing is asked for. The probe names the webrtcechoprobe
            // element whose playback sound echo cancelling removes from the microphone's.
            if (audio.echoCancellation || audio.noiseSuppression || audio.autoGainControl) {
                GstElement *dsp = makeElement("webrtcdsp");
                g_object_set(dsp, "probe", m_engine->echoProbeName().toUtf8().constData(), "echo-cancel",
                    gboolean(audio.echoCancellation), "noise-suppression", gboolean(audio.noiseSuppression),
                    "gain-control", gboolean(audio.autoGainControl), nullptr);
                chain.push_back(dsp);
            }
        }
        chain.push_back(sink);
        // Elements must share a bin before they can be linked; the bin then owns them.
        for (GstElement *element : chain)
            gst_bin_add(GST_BIN(m_pipeline), element);
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            if (!gst_element_link(chain[i], chain[i + 1]))
                throw WebRtcError(QStringLiteral("the capture of %1 cannot be built").arg(m_deviceName));
        }
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new FeedRef(m_feed), deleteFeedRef);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the pipeline is released
        // here.
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        throw;
    }
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, new FeedRef(m_feed), deleteFeedRef);
    gst_object_unref(bus);
}

CapturePipeline::~CapturePipeline()
{
    stop();
}

QCoro::Task<void> CapturePipeline::start(bool active)
{
    if (!m_pipeline)
        throw WebRtcError(QStringLiteral("the capture was stopped"));
    // Set before playing, so the first samples already obey it. An inactive start still completes,
    // as onSample() reports the first sample before it checks this flag.
    m_feed->active = active;
    // The copy is awaited because this object may be destroyed during the wait.
    Completion<> startup = m_startup;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        m_startup.fail(QStringLiteral("the device %1 cannot be opened").arg(m_deviceName));
    QTimer::singleShot(kFirstFrameTimeoutMs, this, [this] {
        m_startup.fail(QStringLiteral("the device %1 gave nothing in time").arg(m_deviceName));
    });
    co_await startup;
}

void CapturePipeline::setActive(bool active)
{
    m_feed->active = active;
}

// May run again, as from the destructor; a null m_pipeline ends the repeat early. The queue is
// closed first because posted calls carry a bare pointer to this object. A start() still waiting
// ends with an error.
void CapturePipeline::stop()
{
    m_ui.close();
    m_startup.fail(QStringLiteral("the capture was stopped"));
    if (!m_pipeline)
        return;
    m_feed->active = false;
    stopPipeline(m_pipeline);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    // Removing the handler also frees its FeedRef, through deleteFeedRef().
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

void CapturePipeline::onFirstFrame()
{
    m_started = true;
    m_startup.resolve();
}

// Before the first frame an error fails start(); after it, or once start() has already failed, the
// error is only logged.
void CapturePipeline::onError(const QString &message)
{
    if (!m_started && !m_startup.isSettled()) {
        m_startup.fail(QStringLiteral("the device %1 failed: %2").arg(m_deviceName, message));
        return;
    }
    qCWarning(lcPlatform) << "CapturePipeline:" << m_deviceName << message;
}

namespace {

GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    const FeedRef &feed = *static_cast<FeedRef *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    // exchange() returns the old value, so only the first sample posts.
    if (feed->first.exchange(false))
        feed->ui->post([owner = feed->owner] { owner->onFirstFrame(); });
    if (feed->active)
        feed->frames->deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        const FeedRef &feed = *static_cast<FeedRef *>(data);
        // The text is extracted now, so the queued call does not depend on the message.
        feed->ui->post([owner = feed->owner, text = messageText(message)] { owner->onError(text); });
    }
    return GST_BUS_DROP;
}

} // namespace

} // namespace gst_webrtc
