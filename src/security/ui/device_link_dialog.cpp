/*
 * Builds the QR dialog of a device that is waiting for an account key, then waits on a timer until
 * that key arrives. The first show event starts the timer, and its ticks launch poll() as a
 * detached coroutine, so several polls can be in flight at once. m_done ties the endings together:
 * cancel() and a poll that finds the key both set it, and whichever comes first shuts out the
 * other. Code that runs after a co_await may find the dialog destroyed, so poll() asks its guard
 * before it touches a member again.
 */
#include "security/ui/device_link_dialog.h"

#include "core/app/app_context.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/qr_code_painter.h"
#include "security/key_format.h"
#include "security/security_log.h"
#include "security/ui/recovery_methods_screen_view.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shared by all dialogs in the process and read when a dialog is first shown, so a new value does
// not reach a timer that already runs.
int g_pollIntervalMs = 2000;

// A free coroutine with its own copy of the session id and a pointer to the context: the request
// can go on after the dialog that started it is gone. The context has to outlive it.
QCoro::Task<void> completeSession(AppContext *context, QString sessionId)
{
    co_await context->api().completeDeviceSync(sessionId);
}

} // namespace

int DeviceLinkDialog::pollIntervalMs()
{
    return g_pollIntervalMs;
}

void DeviceLinkDialog::setPollIntervalMs(int ms)
{
    g_pollIntervalMs = ms;
}

DeviceLinkDialog::DeviceLinkDialog(
    AppContext &context, QString sessionId, X25519KeyPair temporary, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_sessionId(std::move(sessionId))
    , m_temporary(std::move(temporary))
{
    setObjectName(QStringLiteral("deviceLinkDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Синхронизация E2EE"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);
    column->addWidget(
        themedLabel(QStringLiteral("Откройте Velmora на основном телефоне, перейдите в «Настройки» -> "
                                   "«Резервные копии» -> «Поделиться ключами» и отсканируйте этот QR-код:"),
            theme.text().bodyMedium, c.onSurfaceVariant, this));

    auto *code = new QLabel(this);
    code->setObjectName(QStringLiteral("linkQrCode"));
    const qreal dpr = devicePixelRatioF();
    // A code that cannot be drawn is only logged: the label keeps its 200 by 200 place, and the
    // dialog still opens, polls and can be cancelled.
    try {
        code->setPixmap(QPixmap::fromImage(QrCodePainter::paint(linkCode(), 200, dpr)));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "DeviceLinkDialog: the code was not drawn:" << e.what();
    }
    code->setFixedSize(200, 200);
    column->addWidget(code, 0, Qt::AlignHCenter);

    auto *fingerprint = new QLabel(keyFingerprint(m_temporary.publicKey), this);
    fingerprint->setObjectName(QStringLiteral("fingerprint"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSizeF(16);
    fingerprint->setFont(mono);
    fingerprint->setAlignment(Qt::AlignHCenter);
    column->addWidget(fingerprint);
    QLabel *compare
        = themedLabel(QStringLiteral("Сверьте этот код с кодом, который покажет основное устройство."),
            theme.text().bodySmall, c.onSurfaceVariant, this);
    compare->setAlignment(Qt::AlignHCenter);
    column->addWidget(compare);

    auto *waiting = new QHBoxLayout;
    waiting->addStretch(1);
    waiting->addWidget(new ProgressRing(18, this));
    waiting->addWidget(
        themedLabel(QStringLiteral("Ожидание сканирования..."), theme.text().bodyMedium, c.onSurface, this));
    waiting->addStretch(1);
    column->addLayout(waiting);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancelButton = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &DeviceLinkDialog::cancel);
    setMinimumWidth(420);
}

DeviceLinkDialog::~DeviceLinkDialog() = default;

QString DeviceLinkDialog::linkCode() const
{
    return QLatin1String(RecoveryMethodsScreenView::kLinkCodePrefix) + m_sessionId;
}

void DeviceLinkDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the timer of the first show is kept, so that the
    // polling is not doubled.
    if (m_timer)
        return;
    // Polls until the key comes or the user cancels: no time limit of its own.
    m_timer = m_context.clock().createTimer(this);
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this,
        [this] { detach(poll(), QStringLiteral("DeviceLinkDialog: poll")); });
    // The first request goes out one interval after the show, not at once.
    m_timer->start(g_pollIntervalMs);
}

void DeviceLinkDialog::finish(const QVariant &result)
{
    if (m_done)
        return;
    m_done = true;
    if (m_timer)
        m_timer->stop();
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, result);
}

void DeviceLinkDialog::cancel()
{
    // Checked before the request, so that a second click does not complete the session twice, and
    // a click after the key has come does not disturb the poll that is finishing.
    if (m_done)
        return;
    detach(completeSession(&m_context, m_sessionId), QStringLiteral("DeviceLinkDialog: complete"));
    finish(QVariant());
}

QCoro::Task<void> DeviceLinkDialog::poll()
{
    if (m_done)
        co_return;
    const LifeGuard guard(this);
    // Locals for use across the co_awaits: the dialog may be destroyed while the server answers,
    // and its members with it.
    AppContext *context = &m_context;
    const QString sessionId = m_sessionId;
    // A request that throws leaves this coroutine before the try block, with the timer running and
    // m_done unset, so a later tick asks again.
    const std::optional<QJsonObject> reply = co_await context->api().pollDeviceSync(sessionId);
    // Ticks may overlap: only the first that finds the key goes on.
    if (!guard.alive() || m_done || !reply)
        co_return;
    const QJsonValue encrypted = reply->value(QLatin1String("encrypted_key"));
    const QJsonValue ephemeral = reply->value(QLatin1String("ephemeral_public_key"));
    if (encrypted.isUndefined() || ephemeral.isUndefined())
        co_return;
    m_timer->stop();
    // Set before the next co_await, so that an overlapping poll or a cancel returns early.
    // finish() would return early too, which is why the overlay is closed directly below.
    m_done = true;
    try {
        const QString keyText = E2eeManager::openKeyTransfer(
            encrypted.toString(), m_temporary, QByteArray::fromBase64(ephemeral.toString().toLatin1()));
        co_await context->api().completeDeviceSync(sessionId);
        if (!guard.alive())
            co_return;
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, keyText);
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "DeviceLinkDialog: Ошибка дешифрования при QR синхронизации:" << e.what();
        if (!guard.alive())
            co_return;
        showSnack(this, QStringLiteral("Ошибка синхронизации. Попробуйте снова."), true);
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    }
}
