/*
 * Keeps an on/off flag in memory and counts only off-to-on changes.
 */
#include "platform/wake_lock.h"

QCoro::Task<void> MemoryWakeLock::enable()
{
    if (!m_enabled)
        ++m_enableCount;
    m_enabled = true;
    co_return;
}

QCoro::Task<void> MemoryWakeLock::disable()
{
    m_enabled = false;
    co_return;
}
