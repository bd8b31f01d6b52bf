#include "core/async/clock.h"

#include "core/async/clock_timer.h"
#include "core/async/timer_wait.h"

#include <QPointer>

namespace {

const QString kSleepTimerName = QStringLiteral("Clock::sleep");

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
    co_await TimerWait<ClockTimer> { timer.data() };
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
