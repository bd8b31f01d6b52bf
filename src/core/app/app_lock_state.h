#pragma once

#include <QObject>

// Whether the app lock stands in front of the client's screens right now.
// Start-up locks it when the lock is on; the lock screen unlocks it, or lets
// it go when it closes without an unlock (a sign-out). What must not reach
// the user before the unlock (deep links) waits for unlocked(). One lives
// among the context's services (context.service<AppLockState>()).
class AppLockState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isLocked() const { return m_locked; }
    void lock() { m_locked = true; }
    void unlock();
    // Ends a lock that was never opened: whatever waited for it is dropped.
    void abandon();

Q_SIGNALS:
    void unlocked();
    void abandoned();

private:
    bool m_locked = false;
};
