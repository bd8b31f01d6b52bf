#include "core/app/first_frame.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"

FirstFrame::FirstFrame(Clock &clock, QObject *parent, int latestMs)
    : QObject(parent)
    , m_clock(clock)
    , m_latestMs(latestMs)
{ }

FirstFrame::~FirstFrame() = default;

void FirstFrame::after(QObject *receiver, std::function<void()> work)
{
    Pending pending { receiver, std::move(work) };
    if (m_released) {
        post(pending);
        return;
    }
    m_pending.push_back(std::move(pending));
    if (!m_latest) {
        m_latest = m_clock.createTimer(this);
        connect(m_latest, &ClockTimer::timeout, this, &FirstFrame::release);
        m_latest->start(m_latestMs);
    }
}

void FirstFrame::markPainted()
{
    if (!m_released)
        release();
}

void FirstFrame::release()
{
    // From now on nothing waits: a frame after the timer finds nothing to run.
    m_released = true;
    if (m_latest)
        m_latest->stop();
    std::vector<Pending> pending;
    pending.swap(m_pending);
    for (const Pending &item : pending)
        post(item);
}

void FirstFrame::post(const Pending &pending)
{
    if (!pending.receiver)
        return;
    // Queued: the paint that called markPainted() finishes, and its frame
    // goes out, before any of this runs.
    QMetaObject::invokeMethod(pending.receiver.data(), pending.work, Qt::QueuedConnection);
}
