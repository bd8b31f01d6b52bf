/*
 * Hands out timers that run on the fake time. A timer adds itself to the clock's list when built
 * and leaves it when destroyed. advance() picks the earliest due one, moves the time up to it,
 * fires it and searches anew, as a slot may have changed the timers.
 */
#include "support/fake_clock.h"

#include "core/async/clock_timer.h"

#include <limits>

class FakeTimer final : public ClockTimer
{
public:
    FakeTimer(FakeClock *clock, QObject *parent)
        : ClockTimer(parent)
        , m_clock(clock)
    {
        clock->m_timers.append(this);
    }
    ~FakeTimer() override
    {
        if (m_clock)
            m_clock->m_timers.removeAll(QPointer<FakeTimer>(this));
    }

    void start(std::chrono::milliseconds interval) override
    {
        if (!m_clock)
            return;
        m_interval = interval.count();
        m_due = m_clock->m_now.toMSecsSinceEpoch() + m_interval;
        m_active = true;
        m_clock->requested.append(m_interval);
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    qint64 due() const { return m_due; }
    void fire()
    {
        // The state is settled before the signal, so a slot can stop or restart the timer and have
        // that stand. The step of at least 1 ms keeps a repeating timer with interval 0 from
        // staying due forever within one advance.
        if (isSingleShot())
            m_active = false;
        else
            m_due += std::max<qint64>(m_interval, 1);
        Q_EMIT timeout();
    }

private:
    QPointer<FakeClock> m_clock;
    qint64 m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
};

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{ }

FakeClock::~FakeClock() = default;

ClockTimer *FakeClock::createTimer(QObject *parent)
{
    return new FakeTimer(this, parent);
}

int FakeClock::waiting() const
{
    int count = 0;
    for (const QPointer<FakeTimer> &timer : m_timers)
        count += timer && timer->isActive() ? 1 : 0;
    return count;
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + ms;
    for (;;) {
        FakeTimer *next = nullptr;
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (const QPointer<FakeTimer> &timer : m_timers) {
            // The strict comparison lets the earlier entry in the list win a tie.
            if (timer && timer->isActive() && timer->due() <= target && timer->due() < nextDue) {
                next = timer;
                nextDue = timer->due();
            }
        }
        if (!next)
            break;
        // After setNow() has jumped ahead, a due time can lie in the past; the timer then fires
        // late and the time does not go back.
        if (nextDue > m_now.toMSecsSinceEpoch())
            m_now = QDateTime::fromMSecsSinceEpoch(nextDue, Qt::UTC);
        next->fire();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target, Qt::UTC);
}
