/*
 * Supplies the shared real-time clock, whose sleep suspends the awaiting coroutine on a QCoro
 * timer without blocking the thread.
 */
#include "core/async/delay_clock.h"

#include <QCoro/QCoroTimer>

namespace {

class SystemDelayClock final : public DelayClock
{
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override
    {
        co_await QCoro::sleepFor(duration);
    }
};

} // namespace

DelayClock &DelayClock::system()
{
    static SystemDelayClock clock;
    return clock;
}
