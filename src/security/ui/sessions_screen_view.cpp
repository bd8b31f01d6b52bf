/*
 * Loads and ends sessions through the API client and announces each state change with signals.
 * Both coroutines guard against this object being destroyed while they wait, and endSession()
 * finishes through loadSessions(), so the loading flag is cleared in one place.
 */
#include "security/ui/sessions_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"

#include <QDateTime>
#include <QJsonObject>

SessionsScreenView::SessionsScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

// The pointer turns null when the screen is destroyed, and a screen outside a navigator does not
// count as shown either.
bool SessionsScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

QCoro::Task<void> SessionsScreenView::loadSessions()
{
    const LifeGuard guard(this);
    // The flag starts true and endSession() sets it beforehand, so changed() is sent here only on
    // a real switch to loading.
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT changed();
    }
    const QJsonArray list = co_await m_context.api().getSessions();
    // Members may be touched after a wait only if this object still exists.
    if (!guard.alive())
        co_return;
    m_sessions = list;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> SessionsScreenView::endSession(qint64 sessionId)
{
    const LifeGuard guard(this);
    m_isLoading = true;
    Q_EMIT changed();
    const bool accepted = co_await m_context.api().revokeSession(sessionId);
    if (!guard.alive())
        co_return;
    // Reloaded either way: the list shows what the server holds now.
    co_await loadSessions();
    // The reload was another wait, hence the second check. The outcome is announced after the new
    // list is in place.
    if (!guard.alive() || !shown())
        co_return;
    if (accepted)
        Q_EMIT ended();
    else
        Q_EMIT endFailed(m_context.locale().translate(QStringLiteral("error")));
}

QString SessionsScreenView::formatLastActive(const QString &text)
{
    // Tried with milliseconds first, then without. At UTC+3 a text saying 10:00 with a Z suffix
    // reads 13:00.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return text;
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString SessionsScreenView::title(const QJsonValue &session)
{
    // A missing, null or numeric value gets the fallback text.
    const QJsonValue device = session.toObject().value(QLatin1String("device_info"));
    return device.isString() ? device.toString() : QStringLiteral("Неизвестное устройство");
}

QString SessionsScreenView::addressLine(const QJsonValue &session)
{
    const QJsonValue address = session.toObject().value(QLatin1String("ip_address"));
    return QStringLiteral("IP: ") + (address.isString() ? address.toString() : QStringLiteral("Скрыт"));
}

std::optional<QString> SessionsScreenView::activityLine(const QJsonValue &session)
{
    const QJsonValue lastActive = session.toObject().value(QLatin1String("last_active"));
    if (!lastActive.isString())
        return std::nullopt;
    return QStringLiteral("Активность: ") + formatLastActive(lastActive.toString());
}
