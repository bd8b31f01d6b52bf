/*
 * Fans the samples of one track out to its sinks, swapping in black or silence while the source is
 * disabled. One mutex guards the sinks, the end flag, the volume element and the cached black
 * frame, and deliver holds it through the pushes. That is why a removed sink gets nothing more
 * once removeSink returns, and why a sink must not call addSink, removeSink or end on the same
 * source from its push. Ending is final: sinks added later are ignored.
 */
#include "platform/webrtc/gst/track_source.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

namespace gst_webrtc {

TrackSource::TrackSource(QString kind)
    : m_kind(std::move(kind))
{ }

TrackSource::~TrackSource()
{
    if (m_blank)
        gst_buffer_unref(m_blank);
    if (m_blankCaps)
        gst_caps_unref(m_blankCaps);
    if (m_volume)
        gst_object_unref(m_volume);
}

void TrackSource::addSink(std::shared_ptr<FrameSink> sink)
{
    std::lock_guard lock(m_mutex);
    if (!m_ended)
        m_sinks.push_back(std::move(sink));
}

void TrackSource::removeSink(const FrameSink *sink)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sinks, [sink](const auto &each) { return each.get() == sink; });
}

void TrackSource::setEnabled(bool enabled)
{
    // Stored before the lock is taken: a setVolume that gets the lock first has its element muted
    // below, and one that comes later reads the new value itself.
    m_enabled = enabled;
    std::lock_guard lock(m_mutex);
    if (m_volume)
        g_object_set(m_volume, "mute", !enabled, nullptr);
}

void TrackSource::setVolume(GstElement *volume)
{
    std::lock_guard lock(m_mutex);
    if (m_volume)
        gst_object_unref(m_volume);
    // Takes a reference of its own, dropped in the destructor or when another element replaces it.
    // The element must not be null.
    m_volume = GST_ELEMENT(gst_object_ref(volume));
    g_object_set(m_volume, "mute", !m_enabled.load(), nullptr);
}

void TrackSource::end()
{
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_sinks.clear();
}

void TrackSource::deliver(GstSample *sample)
{
    std::lock_guard lock(m_mutex);
    if (m_ended || m_sinks.empty())
        return;
    // Either way this is one reference owned here and released after the loop, so a sink that
    // keeps the sample needs its own. All sinks get the same sample.
    GstSample *handed = m_enabled ? gst_sample_ref(sample) : blankLike(sample);
    if (!handed)
        return;
    for (const auto &sink : m_sinks)
        sink->push(handed);
    gst_sample_unref(handed);
}

// Called with m_mutex held, because it reads and replaces the cached frame. Returns a new sample
// the caller must unref, or null when no blank can be made; deliver then skips that frame.
GstSample *TrackSource::blankLike(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer || !caps)
        return nullptr;
    GstBuffer *blank = nullptr;
    if (m_kind == QLatin1String("audio")) {
        // Signed samples: zero is silence.
        blank = gst_buffer_new_allocate(nullptr, gst_buffer_get_size(buffer), nullptr);
        gst_buffer_memset(blank, 0, 0, gst_buffer_get_size(buffer));
    } else {
        // Painting happens only when the caps change. The cache is replaced after the new frame is
        // complete, so a failure leaves the old pair intact.
        if (!m_blank || !m_blankCaps || !gst_caps_is_equal(m_blankCaps, caps)) {
            GstVideoInfo info;
            if (!gst_video_info_from_caps(&info, caps))
                return nullptr;
            GstBuffer *black = gst_buffer_new_allocate(nullptr, info.size, nullptr);
            GstVideoFrame frame;
            if (!gst_video_frame_map(&frame, &info, black, GST_MAP_WRITE)) {
                gst_buffer_unref(black);
                return nullptr;
            }
            // Black in every YUV layout the sources give: no light, no colour.
            for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
                const int value = plane == 0 ? 16 : 128;
                const int height = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane);
                const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
                auto *data = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
                // The stride covers row padding too. I420 at 640 × 480 gets 640 × 480 bytes of 16,
                // then twice 320 × 240 bytes of 128.
                std::memset(data, value, size_t(stride) * size_t(height));
            }
            gst_video_frame_unmap(&frame);
            if (m_blank)
                gst_buffer_unref(m_blank);
            if (m_blankCaps)
                gst_caps_unref(m_blankCaps);
            m_blank = black;
            m_blankCaps = gst_caps_ref(caps);
        }
        // A deep copy, so that the times written below and any later change to the frame stay out
        // of the cache.
        blank = gst_buffer_copy_deep(m_blank);
    }
    // Only flags and times come from the real buffer, never its memory.
    gst_buffer_copy_into(blank, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, -1);
    GstSample *result = gst_sample_new(blank, caps, gst_sample_get_segment(sample), nullptr);
    gst_buffer_unref(blank);
    return result;
}

} // namespace gst_webrtc
