/*
 * Holds at most one inhibition cookie from the desktop's screen saver, asked for and given back
 * through asynchronous D-Bus calls. enable() and disable() may overlap, so m_wanted keeps the
 * latest wish while m_enabling marks a request still under way. When the Inhibit reply arrives it
 * is checked against m_wanted, and a disable() made during the wait still wins. Failures are
 * logged rather than thrown.
 */
#include "platform/dbus_wake_lock.h"

#include "platform/freedesktop_call.h"
#include "platform/platform_log.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

// The calls are made outside the coroutines: GCC 12 cannot compile
// QStringLiteral inside a coroutine's co_await expression.
QDBusMessage screenSaverCall(const QString &method, const QVariantList &arguments)
{
    return freedesktopCall(kService, method, arguments);
}

QDBusMessage inhibitCall(const QString &applicationName)
{
    return screenSaverCall(QStringLiteral("Inhibit"), {applicationName, QStringLiteral("A call is in progress")});
}

QDBusMessage unInhibitCall(uint cookie)
{
    return screenSaverCall(QStringLiteral("UnInhibit"), {cookie});
}
} // namespace

DBusWakeLock::DBusWakeLock(QString applicationName)
    : m_applicationName(std::move(applicationName))
{ }

QCoro::Task<void> DBusWakeLock::enable()
{
    m_wanted = true;
    // A second cookie would overwrite the first and leave its inhibition with nothing to release
    // it. With enable(), disable(), enable() during one wait, the last call only sets m_wanted
    // again and the pending reply is kept.
    if (m_cookie || m_enabling)
        co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        reportUnavailable(QString::fromLatin1("no session bus"));
        co_return;
    }
    m_enabling = true;
    const QDBusMessage reply = co_await bus.asyncCall(inhibitCall(m_applicationName));
    m_enabling = false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        reportUnavailable(reply.errorMessage());
        co_return;
    }
    const uint cookie = reply.arguments().constFirst().toUInt();
    if (m_wanted) {
        m_cookie = cookie;
        co_return;
    }
    // Turned off while the inhibition was on its way: undo it at once.
    bus.asyncCall(unInhibitCall(cookie));
}

QCoro::Task<void> DBusWakeLock::disable()
{
    m_wanted = false;
    // Emptied before the wait, so an overlapping disable() cannot return the same cookie twice.
    // While an Inhibit is still pending there is no cookie here, and enable() does the undoing.
    const std::optional<uint> cookie = std::exchange(m_cookie, std::nullopt);
    if (!cookie)
        co_return;
    const QDBusMessage reply
        = co_await QDBusConnection::sessionBus().asyncCall(unInhibitCall(*cookie));
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCWarning(lcPlatform) << "WakeLock: the screen saver did not take the inhibition back:" << reply.errorMessage();
}

void DBusWakeLock::reportUnavailable(const QString &why)
{
    if (m_reported)
        return;
    m_reported = true;
    qCInfo(lcPlatform) << "WakeLock: no screen saver service, the screen may sleep during calls:" << why;
}
