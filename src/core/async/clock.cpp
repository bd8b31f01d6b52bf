#include "core/async/clock.h"

#include "core/async/clock_timer.h"

#include <coroutine>

namespace {

// Resumes the waiter from the timer's signal itself, not through the event
// loop: a fake clock's advance() ends with its sleepers woken.
struct Timeout
{
    ClockTimer *timer;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        connection = QObject::connect(timer, &ClockTimer::timeout, timer, [this, waiter] {
            QObject::disconnect(connection);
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
    ClockTimer *timer = createTimer(nullptr);
    timer->setSingleShot(true);
    timer->start(duration);
    co_await Timeout { timer, {} };
    timer->deleteLater();
}
