/*
 * Shows a desktop notification over the session bus for as long as background execution is
 * enabled. initialize() looks for the notification service and has to succeed before enable()
 * sends anything. The id from the reply is kept in m_notification: holding one means the
 * notification is up, and disable() uses it to close it.
 */
#include "platform/dbus_background_execution.h"

#include "platform/freedesktop_call.h"
#include "platform/platform_log.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage notificationsCall(const QString &method, const QVariantList &arguments)
{
    return freedesktopCall(kService, method, arguments);
}

// The calls are made outside the coroutines: GCC 12 cannot compile
// QStringLiteral inside a coroutine's co_await expression.
QList<QDBusMessage> serviceQueries(const QString &service)
{
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    // The first asks whether the service is running, the second which services the bus could start
    // on demand.
    return {freedesktopCall(bus, QStringLiteral("NameHasOwner"), {service}),
        freedesktopCall(bus, QStringLiteral("ListActivatableNames"))};
}

// Importance becomes one of three urgencies: up to 1 gives 0, 2 and 3 give 1, and 4 or more gives
// 2.
QDBusMessage notifyCall(const QString &applicationName, const BackgroundExecutionOptions &options)
{
    // Importance 0 and 1 are the low urgency of the desktop's notifications.
    const uchar urgency = options.notificationImportance >= 4 ? 2 : options.notificationImportance >= 2 ? 1 : 0;
    // The urgency hint has to travel as a D-Bus byte, so the value is kept as uchar; a plain int
    // would go out with another type.
    const QVariantMap hints {
        {QStringLiteral("urgency"), QVariant::fromValue(urgency)}, {QStringLiteral("resident"), true}};
    // The order and types follow the Notify signature. The unsigned 0 replaces no earlier
    // notification, the empty string names no icon, and the final 0 means it does not expire by
    // itself.
    return notificationsCall(QStringLiteral("Notify"),
        {applicationName, 0u, QString(), options.notificationTitle, options.notificationText, QStringList(), hints, 0});
}

QDBusMessage closeCall(uint id)
{
    return notificationsCall(QStringLiteral("CloseNotification"), {id});
}

// Whether a service answers by that name now or would be started for it.
QCoro::Task<bool> serviceExists(QDBusConnection bus, QString service)
{
    for (const QDBusMessage &query : serviceQueries(service)) {
        const QDBusMessage reply = co_await bus.asyncCall(query);
        // A failed query is skipped, so the other one can still confirm the service.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QVariant answer = reply.arguments().constFirst();
        // One test serves both replies: a boolean converts to an empty list, and a list of names
        // converts to false.
        if (answer.toBool() || answer.toStringList().contains(service))
            co_return true;
    }
    co_return false;
}
} // namespace

DBusBackgroundExecution::DBusBackgroundExecution(QString applicationName)
    : m_applicationName(std::move(applicationName))
{ }

QCoro::Task<bool> DBusBackgroundExecution::initialize(BackgroundExecutionOptions options)
{
    m_options = std::move(options);
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_initialized = bus.isConnected();
    if (m_initialized)
        m_initialized = co_await serviceExists(bus, kService);
    if (!m_initialized)
        qCInfo(lcPlatform) << "BackgroundExecution: no notification service on the session bus";
    co_return m_initialized;
}

QCoro::Task<bool> DBusBackgroundExecution::enable()
{
    if (!m_initialized)
        co_return false;
    // Already shown, so a repeated call does not put up a second notification.
    if (m_notification)
        co_return true;
    const QDBusMessage reply
        = co_await QDBusConnection::sessionBus().asyncCall(notifyCall(m_applicationName, m_options));
    // On refusal no id is stored, so enable() can be tried again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcPlatform) << "BackgroundExecution: the notification was refused:" << reply.errorMessage();
        co_return false;
    }
    m_notification = reply.arguments().constFirst().toUInt();
    co_return true;
}

QCoro::Task<bool> DBusBackgroundExecution::disable()
{
    // The id is taken out before the wait, so a second disable() during it finds none and sends no
    // second request. If closing fails, the id is not put back.
    const std::optional<uint> id = std::exchange(m_notification, std::nullopt);
    if (!id)
        co_return true;
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(closeCall(*id));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "BackgroundExecution: the notification could not be closed:" << reply.errorMessage();
        co_return false;
    }
    co_return true;
}
