/*
 * Ends a lock once, clearing the flag before the signal goes out.
 */
#include "core/app/app_lock_state.h"

void AppLockState::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    Q_EMIT unlocked();
}

void AppLockState::abandon()
{
    if (!m_locked)
        return;
    m_locked = false;
    Q_EMIT abandoned();
}
