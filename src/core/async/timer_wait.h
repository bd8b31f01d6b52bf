#pragma once

// Qt's headers first: moc cannot parse <coroutine> when it comes before them.
#include <QObject>

#include <coroutine>

// Waits for a timer's timeout(), resuming the waiter from the signal itself,
// not through the event loop (a fake clock's advance() ends with its
// sleepers woken). A timer that goes before it fires resumes the waiter too:
// a suspended coroutine nobody resumes is never freed, and every waiter asks
// its guard after the wait anyway.
template <typename Timer>
struct TimerWait
{
    Timer *timer;
    QMetaObject::Connection fired {};
    QMetaObject::Connection gone {};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        fired = QObject::connect(timer, &Timer::timeout, timer, [this, waiter] { end(waiter); });
        gone = QObject::connect(timer, &QObject::destroyed, [this, waiter] { end(waiter); });
    }
    void await_resume() const noexcept { }

    void end(std::coroutine_handle<> waiter)
    {
        QObject::disconnect(fired);
        QObject::disconnect(gone);
        waiter.resume();
    }
};
