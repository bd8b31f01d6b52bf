#pragma once

#include <QCoro/QCoroTask>

#include <memory>

// Keeps the screen awake while a call is connected.
class WakeLock
{
public:
    virtual ~WakeLock() = default;

    // Turning it on when on, or off when off, does nothing. Never throws: a
    // platform without the service only logs that the screen may sleep.
    virtual QCoro::Task<void> enable() = 0;
    virtual QCoro::Task<void> disable() = 0;
    virtual bool isEnabled() const = 0;
};

// Remembers the state and how often it was turned on; tests and machines
// without a screen saver service use it.
class MemoryWakeLock final : public WakeLock
{
public:
    QCoro::Task<void> enable() override;
    QCoro::Task<void> disable() override;
    bool isEnabled() const override { return m_enabled; }
    int enableCount() const { return m_enableCount; }

private:
    bool m_enabled = false;
    int m_enableCount = 0;
};
