/*
 * Turns the arguments of a full-screen notice into its texts and runs the operations the notice
 * offers. title() and message() choose by type, and a ban's text is put together by banMessage()
 * from banTerm() and the reason. sendAppeal() is a coroutine that goes from idle to sending, then
 * either to sent or back to idle; changed() follows each of these steps, and a failure also
 * reports its text through appealFailed(). Since the view can be destroyed while the request runs,
 * no member may be touched after the wait until the guard has been asked.
 */
#include "security/ui/status_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "platform/preferences.h"
#include "security/security_log.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Stands in only when the reason is absent; an empty reason is shown as it is.
const QString kDefaultReason = QStringLiteral("Нарушение правил платформы");
} // namespace

StatusScreenView::StatusScreenView(AppContext &context, StatusScreenArguments arguments, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_arguments(std::move(arguments))
{ }

QString StatusScreenView::title() const
{
    // Without a default, a compiler that checks enum switches can point out a new StatusType;
    // until it gets a case, it would be titled as a ban.
    switch (type()) {
    case StatusType::updateRequired:
        return QStringLiteral("Требуется обновление");
    case StatusType::maintenance:
        return QStringLiteral("Технические работы");
    case StatusType::banned:
        break;
    }
    return QStringLiteral("Аккаунт заблокирован");
}

QString StatusScreenView::message() const
{
    switch (type()) {
    case StatusType::updateRequired:
        return QStringLiteral(
            "Ваша версия приложения устарела и больше не поддерживается серверами Velmora.\n\n"
            "Для продолжения безопасного общения установите последнее обновление.");
    case StatusType::maintenance:
        return QStringLiteral(
            "В данный момент на серверах Velmora ведутся технические работы по обновлению базы "
            "данных и безопасности.\n\nМы скоро вернемся, пожалуйста, подождите!");
    case StatusType::banned:
        break;
    }
    return banMessage(reason(), until());
}

bool StatusScreenView::hasUpdateLink() const
{
    return type() == StatusType::updateRequired && updateUrl() && !updateUrl()->isEmpty();
}

QString StatusScreenView::banTerm(const std::optional<QString> &until)
{
    if (!until || until->isEmpty() || *until == QLatin1String("None"))
        return QStringLiteral("пожизненно");
    QString text = *until;
    text.remove(QLatin1Char('Z'));
    // Dates as the server writes them: ISO 8601 with "T" or a space, optional
    // seconds and fraction, optional zone offset.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return *until;
    // Groups that did not match are captured as empty strings, and toInt() makes them 0. So
    // "2026-03-05" passes with the time 00:00 and is shown as "до 5.3.2026 00:00".
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits, not ranges: month 13 or hour 25 gets this far and is then
    // returned as written.
    if (!date.isValid() || !time.isValid())
        return *until;
    QDateTime when(date, time);
    if (!m.captured(9).isEmpty()) {
        // An explicit offset is a point in time: show it in local time. A
        // time without one is shown as written.
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // In seconds: "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-03:00" gives -10800.
        const int offset = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
        when = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    return QStringLiteral("до %1.%2.%3 %4")
        .arg(when.date().day())
        .arg(when.date().month())
        .arg(when.date().year())
        .arg(when.time().toString(QStringLiteral("HH:mm")));
}

QString StatusScreenView::banMessage(
    const std::optional<QString> &reason, const std::optional<QString> &until)
{
    return QStringLiteral("Ваш аккаунт временно или полностью заблокирован администратором платформы.\n\n"
                          "🗓 Срок блокировки: ")
        + banTerm(until) + QStringLiteral("\n📄 Причина: ") + reason.value_or(kDefaultReason);
}

QCoro::Task<void> StatusScreenView::sendAppeal()
{
    // Checked and set before the first suspension, so a second call during a send returns without
    // another request.
    if (m_isSending)
        co_return;
    const QString text = m_appealText.trimmed();
    if (text.isEmpty())
        co_return;
    const LifeGuard self(this);
    AppContext &context = m_context;
    setSending(true);
    QString failure;
    try {
        const qint64 userId = context.preferences().getInt(QStringLiteral("banned_user_id")).value_or(0);
        co_await context.api().appealBan(userId, text);
    } catch (const std::exception &e) {
        // The text also serves as the failure flag below, so an exception with an empty message
        // must still leave something in it.
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    }
    if (!self.alive())
        co_return;
    if (!failure.isEmpty()) {
        qCWarning(lcSecurity).noquote() << "StatusScreen: appeal failed:" << failure;
        // Sending ends before the error is announced, so a receiver of appealFailed() already
        // finds the view idle. The appeal text is kept for another try.
        setSending(false);
        Q_EMIT appealFailed(QStringLiteral("Ошибка отправки апелляции: ") + failure);
        co_return;
    }
    // Set directly, not through setSending(false), so that changed() goes out once with both
    // fields in place; otherwise the screen would be told of a state that is neither sending nor
    // sent.
    m_isSending = false;
    m_appealSent = true;
    Q_EMIT changed();
}

void StatusScreenView::setSending(bool sending)
{
    m_isSending = sending;
    Q_EMIT changed();
}

void StatusScreenView::switchAccount()
{
    // Cleared before the signal, so whoever handles signedOut() no longer finds the old account's
    // values.
    m_context.preferences().clear();
    Q_EMIT signedOut();
}

void StatusScreenView::openUpdateLink()
{
    const std::optional<QString> &address = updateUrl();
    if (!address)
        return;
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    // The address comes from the server: only web pages go to the browser,
    // never files or other programs' schemes.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}
