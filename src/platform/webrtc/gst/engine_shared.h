#pragma once

#include "platform/webrtc/gst/gst_web_rtc_settings.h"

#include <gst/gst.h>

#include <QString>

#include <deque>
#include <mutex>
#include <vector>

namespace gst_webrtc {

// What one engine's pipelines share, from any thread: the settings, the
// clock's base time, the one echo probe and the audio played so far.
class EngineShared
{
public:
    explicit EngineShared(GstWebRtcSettings settings);
    ~EngineShared();
    EngineShared(const EngineShared &) = delete;
    EngineShared &operator=(const EngineShared &) = delete;

    const GstWebRtcSettings &settings() const { return m_settings; }
    GstClockTime baseTime() const { return m_baseTime; }
    // The name the microphones' echo cancellers look the probe up by.
    QString echoProbeName() const { return m_echoProbeName; }

    // The probe for the far end's audio, while no other connection plays
    // through it (one call at a time hears its peer through it); else null.
    GstElement *takeEchoProbe();
    // Once the pipeline that took it has stopped and let go of it.
    void giveBackEchoProbe();

    // Memory output: what the peers' audio played, 48 kHz mono.
    void recordPlayed(const qint16 *samples, size_t count);
    std::vector<qint16> lastPlayed(size_t count) const;

private:
    GstWebRtcSettings m_settings;
    GstClockTime m_baseTime;
    QString m_echoProbeName;
    std::mutex m_mutex;
    GstElement *m_echoProbe = nullptr;
    bool m_probeTaken = false;
    mutable std::mutex m_playedMutex;
    std::deque<qint16> m_played;
};

} // namespace gst_webrtc
