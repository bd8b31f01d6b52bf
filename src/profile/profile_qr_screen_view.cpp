#include "profile/profile_qr_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "profile/profile_link.h"
#include "profile/profile_log.h"

#include <QJsonObject>

#include <optional>

QString qrScreenModeText(QrScreenMode mode)
{
    return mode == QrScreenMode::myCode ? QStringLiteral("QrScreenMode.myCode")
                                        : QStringLiteral("QrScreenMode.scanner");
}

ProfileQrScreenView::ProfileQrScreenView(
    AppContext &context, ProfileQrScreenArguments arguments, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_arguments(std::move(arguments))
{ }

QString ProfileQrScreenView::profileLink() const
{
    return ::profileLink(m_context.server(), m_arguments.handle, m_arguments.userId);
}

QString ProfileQrScreenView::displayHandle() const
{
    return m_arguments.handle.isEmpty() ? QStringLiteral("ID: ") + QString::number(m_arguments.userId)
                                        : QStringLiteral("@") + m_arguments.handle;
}

void ProfileQrScreenView::setMode(QrScreenMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void ProfileQrScreenView::onScannerCodes(const QStringList &codes)
{
    const QStringList fresh = m_codes.newCodes(codes);
    if (!fresh.isEmpty())
        detach(onDetect(fresh), QStringLiteral("ProfileQrScreen: scan"));
}

QCoro::Task<void> ProfileQrScreenView::onDetect(QStringList detections)
{
    if (m_busy || m_scanLocked)
        co_return;
    std::optional<QString> code;
    for (const QString &text : std::as_const(detections)) {
        if (!text.isEmpty() && isProfileCode(m_context.server(), text)) {
            code = text;
            break;
        }
    }
    if (!code)
        co_return;
    // Locked before the first wait: codes of the frames that follow are
    // dropped while this one is looked up.
    m_scanLocked = true;
    m_busy = true;
    detach(hapticConfirm(), QStringLiteral("ProfileQrScreen: haptic"));
    Q_EMIT changed();

    const LifeGuard guard(this);
    try {
        const QString handle = handleOfProfileLink(*code);
        std::optional<QJsonObject> user;
        if (!handle.isEmpty())
            user = co_await m_context.api().getUserByHandle(handle);
        if (!guard.alive())
            co_return;
        const std::optional<qint64> id = user ? json::toInt(user->value(QLatin1String("id"))) : std::nullopt;
        if (!id || !shown()) {
            m_scanLocked = false;
            if (shown())
                Q_EMIT messageRequested(QStringLiteral("Пользователь не найден"), true);
        } else {
            Q_EMIT profileFound(*id);
        }
    } catch (const std::exception &error) {
        if (!guard.alive())
            co_return;
        qCWarning(lcProfile).noquote() << "ProfileQrScreen: the scanned code could not be looked up:"
                                       << error.what();
        m_scanLocked = false;
        if (shown())
            Q_EMIT messageRequested(QStringLiteral("Ошибка сети. Проверьте соединение."), true);
    }
    if (shown())
        m_busy = false;
    Q_EMIT changed();
}
