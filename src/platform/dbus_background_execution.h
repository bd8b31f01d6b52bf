#pragma once

#include "platform/background_execution.h"

#include <optional>

// A desktop app runs in the background anyway; what remains is the
// notification, shown through org.freedesktop.Notifications (Notify, then
// CloseNotification with its id).
class DBusBackgroundExecution final : public BackgroundExecution
{
public:
    explicit DBusBackgroundExecution(QString applicationName = QStringLiteral("Velmora"));

    QCoro::Task<bool> initialize(BackgroundExecutionOptions options) override;
    QCoro::Task<bool> enable() override;
    QCoro::Task<bool> disable() override;
    bool isEnabled() const override { return m_notification.has_value(); }

private:
    QString m_applicationName;
    BackgroundExecutionOptions m_options;
    bool m_initialized = false;
    std::optional<uint> m_notification;
};
