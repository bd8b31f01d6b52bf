#include "core/async/clock.h"

#include "core/async/clock_timer.h"

#include <QPointer>

#include <coroutine>

namespace {

const QString kSleepTimerName = QStringLiteral("Clock::sleep");

// Resumes the waiter from the timer's signal itself, not through the event
// loop: a fake clock's advance() ends with its sleepers woken. A timer that
// goes before it fires (the clock ends its sleeps, or goes) resumes the
// waiter too: a suspended coroutine nobody resumes is never freed, and every
// waiter asks its guard after the wait anyway.
struct Timeout
{
    ClockTimer *timer;
    QMetaObject::Connection fired;
    QMetaObject::Connection gone;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        fired = QObject::connect(timer, &ClockTimer::timeout, timer, [this, waiter] {
            QObject::disconnect(fired);
            QObject::disconnect(gone);
            waiter.resume();
        });
        gone = QObject::connect(timer, &QObject::destroyed, [this, waiter] {
            QObject::disconnect(fired);
            QObject::disconnect(gone);
            waiter.resume();
        });
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds duration)
{
    // The timer belongs to this wait alone; nothing of the clock is touched
    // after it. It goes later: its signal is still being delivered when the
    // wait ends.
    const QPointer<ClockTimer> timer = createTimer(this);
    timer->setObjectName(kSleepTimerName);
    timer->setSingleShot(true);
    timer->start(duration);
    co_await Timeout { timer.data(), {}, {} };
    if (timer)
        timer->deleteLater();
}

void Clock::endSleeps()
{
    const QList<ClockTimer *> sleeps
        = findChildren<ClockTimer *>(kSleepTimerName, Qt::FindDirectChildrenOnly);
    for (ClockTimer *timer : sleeps)
        delete timer;
}
