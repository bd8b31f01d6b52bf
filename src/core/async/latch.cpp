#include "core/async/latch.h"

Latch::~Latch()
{
    release();
}

void Latch::open()
{
    m_open = true;
    release();
}

void Latch::release()
{
    // A resumed waiter may destroy the latch's owner: nothing of this object
    // is touched once the first waiter runs.
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(m_waiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}
