#pragma once

#include <gst/gst.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace gst_webrtc {

// Takes the frames of one track, on a streaming thread.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual void push(GstSample *sample) = 0;
};

// The frames of one track (raw I420 video, or 48 kHz mono S16 audio), handed
// to every sink that listens: the senders of peer connections and the
// renderers. A disabled source hands on black or silence of the same shape
// and times; an ended one hands on nothing.
class TrackSource
{
public:
    explicit TrackSource(QString kind);
    ~TrackSource();

    QString kind() const { return m_kind; }

    void addSink(std::shared_ptr<FrameSink> sink);
    // Once it returns, the sink gets no more frames.
    void removeSink(const FrameSink *sink);
    void setEnabled(bool enabled);
    // Remote audio is played, not handed on: disabling it mutes this element.
    void setVolume(GstElement *volume);
    void end();

    // From a streaming thread.
    void deliver(GstSample *sample);

private:
    GstSample *blankLike(GstSample *sample);

    QString m_kind;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<FrameSink>> m_sinks;
    std::atomic<bool> m_enabled {true};
    bool m_ended = false;
    GstElement *m_volume = nullptr;
    // The black frame last made, reused while the caps stay the same.
    GstBuffer *m_blank = nullptr;
    GstCaps *m_blankCaps = nullptr;
};

} // namespace gst_webrtc
