/*
 * Turns a stream's first video track into QImages for the UI. The streaming thread leaves each
 * frame in a Sink, which keeps just the newest and posts showNewest to the UI thread; that takes
 * the frame, converts it and emits frameChanged. setSource swaps the sink, and dispose ends the
 * flow for good. The sample and the pending flag are shared between threads under the sink's
 * mutex; the converter and the picture belong to the UI thread.
 */
#include "platform/webrtc/gst/gst_video_renderer.h"

#include "platform/webrtc/gst/gst_media_stream_track.h"
#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/gst/track_source.h"
#include "platform/webrtc/media_stream.h"

#include <mutex>

namespace gst_webrtc {

namespace {
// The picture a frame becomes: QImage::Format_RGB32, which is B, G, R, x in
// memory on little-endian machines, at the frame's size and rate (the
// converter wants the rates alike).
GstVideoInfo pictureInfo(const GstVideoInfo &frame)
{
    GstVideoInfo picture;
    gst_video_info_set_format(
        &picture, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_INFO_WIDTH(&frame), GST_VIDEO_INFO_HEIGHT(&frame));
    // Setting the format resets the whole structure, so rate and pixel aspect are copied
    // afterwards.
    picture.fps_n = frame.fps_n;
    picture.fps_d = frame.fps_d;
    picture.par_n = frame.par_n;
    picture.par_d = frame.par_d;
    return picture;
}
} // namespace

struct GstVideoRenderer::Sink final : FrameSink
{
    std::shared_ptr<MainThreadQueue::Shared> ui;
    GstVideoRenderer *owner = nullptr; // only touched through `ui`
    std::mutex mutex;
    GstSample *newest = nullptr;
    bool handOffPending = false;

    ~Sink() override
    {
        if (newest)
            gst_sample_unref(newest);
    }

    void push(GstSample *sample) override
    {
        std::lock_guard lock(mutex);
        if (newest)
            gst_sample_unref(newest);
        newest = gst_sample_ref(sample);
        // Three frames arriving before the UI thread gets round to it cause one post, and the
        // third is shown. The mutex is held here, so the post must not run showNewest at once:
        // take() locks it again.
        if (!handOffPending) {
            handOffPending = true;
            ui->post([owner = owner] { owner->showNewest(); });
        }
    }

    GstSample *take()
    {
        std::lock_guard lock(mutex);
        // Flag and frame change under one lock, so a frame pushed after this posts again. The
        // caller owns the returned reference.
        handOffPending = false;
        return std::exchange(newest, nullptr);
    }
};

GstVideoRenderer::GstVideoRenderer()
    : m_ui(this)
{
    gst_video_info_init(&m_converterInput);
}

GstVideoRenderer::~GstVideoRenderer()
{
    dispose();
}

QCoro::Task<void> GstVideoRenderer::initialize()
{
    if (m_disposed)
        throw WebRtcError(QStringLiteral("the renderer was disposed"));
    ensureInitialised();
    co_return;
}

void GstVideoRenderer::setSource(std::shared_ptr<MediaStream> stream)
{
    if (m_disposed)
        return;
    detach();
    m_stream = std::move(stream);
    m_frame = {};
    if (!m_stream)
        return;
    // The tracks are looked up once: a video track added to the stream later is not shown until
    // setSource is called again.
    const auto videos = m_stream->videoTracks();
    auto *track = videos.isEmpty() ? nullptr : qobject_cast<GstMediaStreamTrack *>(videos.first().get());
    if (!track)
        return;
    m_frames = track->frames();
    m_sink = std::make_shared<Sink>();
    m_sink->ui = m_ui.shared();
    m_sink->owner = this;
    m_frames->addSink(m_sink);
}

void GstVideoRenderer::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // With m_sink gone, a late showNewest returns early and cannot make a new converter after the
    // one below is freed.
    detach();
    m_ui.close();
    m_stream.reset();
    m_frame = {};
    if (m_converter) {
        gst_video_converter_free(m_converter);
        m_converter = nullptr;
    }
}

void GstVideoRenderer::detach()
{
    if (m_frames && m_sink)
        m_frames->removeSink(m_sink.get());
    m_frames.reset();
    m_sink.reset();
}

void GstVideoRenderer::showNewest()
{
    if (!m_sink)
        return;
    GstSample *sample = m_sink->take();
    // A hand-off posted for an earlier source asks the present sink, which may have nothing yet or
    // may have had its frame taken already.
    if (!sample)
        return;
    GstVideoInfo input;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoFrame source;
    if (!buffer || !gst_video_info_from_caps(&input, gst_sample_get_caps(sample))
        || !gst_video_frame_map(&source, &input, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return;
    }
    // The converter is kept while the format stays the same; going from 640 × 480 to 1280 × 720,
    // for example, makes a new one.
    if (!m_converter || !gst_video_info_is_equal(&input, &m_converterInput)) {
        if (m_converter)
            gst_video_converter_free(m_converter);
        const GstVideoInfo output = pictureInfo(input);
        m_converter = gst_video_converter_new(&input, &output, nullptr);
        m_converterInput = input;
    }
    QImage picture(GST_VIDEO_INFO_WIDTH(&input), GST_VIDEO_INFO_HEIGHT(&input), QImage::Format_RGB32);
    // This frame is filled in by hand over the QImage's memory, so the converter writes straight
    // into the picture. The stride is the image's own: 2560 bytes for a width of 640.
    GstVideoFrame target {};
    target.info = pictureInfo(input);
    target.data[0] = picture.bits();
    target.info.stride[0] = int(picture.bytesPerLine());
    gst_video_converter_frame(m_converter, &source, &target);
    gst_video_frame_unmap(&source);
    gst_sample_unref(sample);
    m_frame = std::move(picture);
    Q_EMIT frameChanged();
}

} // namespace gst_webrtc
