#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// How the app keeps running in the background while it shares the screen,
// and the notification that says so.
struct BackgroundExecutionOptions
{
    QString notificationTitle;
    QString notificationText;
    // 0: the lowest that still shows.
    int notificationImportance = 0;
    // Kept so the options stay whole; only a phone uses them.
    QString notificationIconName;
    QString notificationIconType;
    bool enableWifiLock = false;
    bool showBadge = false;
    bool requestBatteryOptimizationsOff = false;
};

class BackgroundExecution
{
public:
    virtual ~BackgroundExecution() = default;

    // Whether background execution can be had here. Never throws.
    virtual QCoro::Task<bool> initialize(BackgroundExecutionOptions options) = 0;
    // Shows the notification; false when not initialised or refused.
    virtual QCoro::Task<bool> enable() = 0;
    // Takes the notification away.
    virtual QCoro::Task<bool> disable() = 0;
    virtual bool isEnabled() const = 0;
};

// Keeps what it was asked; tests and the default context use it.
class MemoryBackgroundExecution final : public BackgroundExecution
{
public:
    explicit MemoryBackgroundExecution(bool available = true)
        : m_available(available)
    { }

    QCoro::Task<bool> initialize(BackgroundExecutionOptions options) override;
    QCoro::Task<bool> enable() override;
    QCoro::Task<bool> disable() override;
    bool isEnabled() const override { return m_enabled; }

    void setAvailable(bool available) { m_available = available; }
    const BackgroundExecutionOptions &options() const { return m_options; }
    bool isInitialized() const { return m_initialized; }

private:
    bool m_available;
    bool m_initialized = false;
    bool m_enabled = false;
    BackgroundExecutionOptions m_options;
};
