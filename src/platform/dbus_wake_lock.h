#pragma once

#include "platform/wake_lock.h"

#include <QString>

#include <optional>

// The desktop's screen saver over the session bus
// (org.freedesktop.ScreenSaver Inhibit / UnInhibit with its cookie).
class DBusWakeLock final : public WakeLock
{
public:
    explicit DBusWakeLock(QString applicationName = QStringLiteral("Velmora"));

    QCoro::Task<void> enable() override;
    QCoro::Task<void> disable() override;
    bool isEnabled() const override { return m_cookie.has_value() || m_enabling; }

private:
    void reportUnavailable(const QString &why);

    QString m_applicationName;
    std::optional<uint> m_cookie;
    bool m_enabling = false;
    bool m_wanted = false;
    bool m_reported = false;
};
