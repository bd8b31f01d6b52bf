/*
 * Holds what the pipelines of one engine have in common: a clock base time read once at
 * construction, a single echo probe that is lent out and given back, and a capped history of
 * played samples. The probe flag and the history have separate mutexes, so recording audio does
 * not wait for the probe.
 */
#include "platform/webrtc/gst/engine_shared.h"

#include "platform/webrtc/gst/gst_support.h"

#include <atomic>

namespace gst_webrtc {

namespace {
// Two seconds at 48 kHz: enough for any look at what was just played.
constexpr size_t kPlayedKept = 96000;
std::atomic<int> g_engines {0};
} // namespace

EngineShared::EngineShared(GstWebRtcSettings settings)
    : m_settings(std::move(settings))
{
    ensureInitialised();
    GstClock *clock = gst_system_clock_obtain();
    m_baseTime = gst_clock_get_time(clock);
    gst_object_unref(clock);
    m_echoProbeName = QStringLiteral("velmora-echo-probe-%1").arg(++g_engines);
    // Made now, so that a microphone captured before any call finds it.
    if (GstElement *probe = gst_element_factory_make("webrtcechoprobe", m_echoProbeName.toUtf8().constData()))
        m_echoProbe = GST_ELEMENT(gst_object_ref_sink(probe));
}

EngineShared::~EngineShared()
{
    if (m_echoProbe)
        gst_object_unref(m_echoProbe);
}

GstElement *EngineShared::takeEchoProbe()
{
    std::lock_guard lock(m_mutex);
    // The caller borrows the probe; the engine's own reference lasts until its destructor.
    if (!m_echoProbe || m_probeTaken)
        return nullptr;
    m_probeTaken = true;
    return m_echoProbe;
}

void EngineShared::giveBackEchoProbe()
{
    std::lock_guard lock(m_mutex);
    m_probeTaken = false;
}

void EngineShared::recordPlayed(const qint16 *samples, size_t count)
{
    std::lock_guard lock(m_playedMutex);
    m_played.insert(m_played.end(), samples, samples + count);
    // The oldest samples go first: 95800 held plus 480 new makes 96280, so 280 leave the front.
    if (m_played.size() > kPlayedKept)
        m_played.erase(m_played.begin(), m_played.begin() + std::ptrdiff_t(m_played.size() - kPlayedKept));
}

std::vector<qint16> EngineShared::lastPlayed(size_t count) const
{
    std::lock_guard lock(m_playedMutex);
    // Asking for more than is held gives what there is, perhaps nothing.
    count = std::min(count, m_played.size());
    return std::vector<qint16>(m_played.end() - std::ptrdiff_t(count), m_played.end());
}

} // namespace gst_webrtc
