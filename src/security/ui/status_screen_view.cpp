#include "security/ui/status_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/screen_registry.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/mount_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_view.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/pop_in_widget.h"
#include "core/ui/widgets/scroll_column.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/preferences.h"
#include "security/ui/status_screen.h"

#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kDefaultReason = QStringLiteral("Нарушение правил платформы");
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr int kFadeMs = 400;

struct Notice
{
    char16_t icon;
    QColor accent;
    QString title;
};

Notice noticeFor(StatusType type)
{
    const ColorScheme &c = AppTheme::current().scheme();
    switch (type) {
    case StatusType::updateRequired:
        return { MaterialIcons::systemUpdate, c.primary, QStringLiteral("Требуется обновление") };
    case StatusType::maintenance:
        return { MaterialIcons::engineering, QColor::fromRgba(kAmber), QStringLiteral("Технические работы") };
    case StatusType::banned:
        break;
    }
    return { MaterialIcons::gavel, c.error, QStringLiteral("Аккаунт заблокирован") };
}

QString messageFor(const StatusScreen &screen)
{
    switch (screen.type()) {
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
    return StatusScreenView::banMessage(screen.reason(), screen.until());
}

// The round badge; it grows from nothing with an overshoot while fading in.
class StatusBadge : public PopInWidget
{
public:
    StatusBadge(char16_t icon, const QColor &accent, QWidget *parent)
        : PopInWidget(parent)
        , m_icon(icon)
        , m_accent(accent)
    {
        setObjectName(QStringLiteral("statusBadge"));
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        applyProgress(p);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_accent, 0.10));
        p.drawEllipse(QPointF(0, 0), 60, 60);
        p.setBrush(withOpacity(m_accent, 0.16));
        p.drawEllipse(QPointF(0, 0), 46, 46);
        paintIcon(p, QRectF(-60, -60, 120, 120), m_icon, 56, m_accent);
    }

private:
    char16_t m_icon;
    QColor m_accent;
};

void fadeIn(QWidget *widget, int delayMs)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> guarded = effect;
    QTimer::singleShot(delayMs, widget, [widget, guarded] {
        if (!guarded)
            return;
        auto *animation = new QVariantAnimation(widget);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(kFadeMs);
        QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [guarded](const QVariant &v) {
            if (guarded)
                guarded->setOpacity(v.toDouble());
        });
        QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guarded] {
            // Drop the effect once opaque: it would render the subtree off-screen for ever.
            if (guarded && widget->graphicsEffect() == guarded)
                widget->setGraphicsEffect(nullptr);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace

StatusScreenView::StatusScreenView(AppContext &context, StatusScreen *screen)
    : QWidget(screen)
    , m_context(context)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("statusScreenView"));
    build();
    startEntrance();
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
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return *until;
    QDateTime when(date, time);
    if (!m.captured(9).isEmpty()) {
        // An explicit offset is a point in time: show it in local time. A
        // time without one is shown as written.
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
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

void StatusScreenView::build()
{
    const QString appealDraft = m_appealField ? m_appealField->toPlainText() : QString();
    m_rebuilding = true;
    delete layout();
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_badge = nullptr;
    m_appealPanel = nullptr;
    m_appealField = nullptr;
    m_appealButton = nullptr;

    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const Notice notice = noticeFor(m_screen->type());

    QWidget *columnWidget = addScrollColumn(this, 480, QMargins(24, 16, 24, 16));
    columnWidget->setObjectName(QStringLiteral("statusColumn"));

    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);

    auto *badge = new StatusBadge(notice.icon, notice.accent, columnWidget);
    m_badge = badge;
    m_column->addWidget(badge, 0, Qt::AlignHCenter);
    m_column->addSpacing(20);

    TextStyle titleStyle = theme.text().headlineSmall;
    titleStyle.weight = QFont::Bold;
    QLabel *title = themedLabel(notice.title, titleStyle, c.onSurface, columnWidget);
    title->setObjectName(QStringLiteral("statusTitle"));
    title->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(title);
    m_column->addSpacing(16);

    // Rich text for the line spacing; the server's reason is escaped, never markup.
    const QString message = messageFor(*m_screen);
    QLabel *body = themedLabel(QString(), theme.text().bodyLarge, c.onSurfaceVariant, columnWidget);
    body->setObjectName(QStringLiteral("statusMessage"));
    body->setAccessibleDescription(message);
    body->setTextFormat(Qt::RichText);
    body->setText(QStringLiteral("<div align=\"center\" style=\"line-height:150%\">")
        + message.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
        + QStringLiteral("</div>"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(body);

    QWidget *action = nullptr;
    if (m_screen->type() == StatusType::banned) {
        m_column->addSpacing(20);
        m_appealPanel = new QWidget(columnWidget);
        m_appealPanel->setObjectName(QStringLiteral("appealPanel"));
        m_appealLayout = new QVBoxLayout(m_appealPanel);
        m_appealLayout->setContentsMargins(0, 0, 0, 0);
        m_column->addWidget(m_appealPanel);
        buildAppealPanel();
        if (m_appealField)
            m_appealField->setPlainText(appealDraft);

        auto *switchButton = new MaterialButton(
            QStringLiteral("Войти под другим аккаунтом"), MaterialButton::Style::outlined, columnWidget);
        switchButton->setObjectName(QStringLiteral("switchAccountButton"));
        switchButton->setIconGlyph(MaterialIcons::switchAccount);
        connect(switchButton, &QAbstractButton::clicked, this, &StatusScreenView::switchAccount);
        action = switchButton;
    } else if (m_screen->type() == StatusType::updateRequired && m_screen->updateUrl()
        && !m_screen->updateUrl()->isEmpty()) {
        auto *download = new MaterialButton(
            QStringLiteral("Скачать обновление"), MaterialButton::Style::filled, columnWidget);
        download->setObjectName(QStringLiteral("downloadUpdateButton"));
        download->setIconGlyph(MaterialIcons::download);
        connect(download, &QAbstractButton::clicked, this, &StatusScreenView::openUpdateLink);
        action = download;
    }
    if (action) {
        m_column->addSpacing(20);
        action->setMinimumWidth(280);
        m_column->addWidget(action, 0, Qt::AlignHCenter);
    }
    m_column->addStretch(1);
    m_rebuilding = false;
}

void StatusScreenView::buildAppealPanel()
{
    if (!m_appealPanel)
        return;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    while (QLayoutItem *item = m_appealLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_appealField = nullptr;
    m_appealButton = nullptr;

    auto *card = new QFrame(m_appealPanel);
    if (m_appealSent) {
        card->setObjectName(QStringLiteral("appealSentBox"));
        const QColor green = QColor::fromRgba(kGreen);
        card->setStyleSheet(
            QStringLiteral("#appealSentBox { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(withOpacity(green, 0.12).name(QColor::HexArgb),
                    withOpacity(green, 0.45).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *check = new IconView(MaterialIcons::checkCircle, 24, card);
        check->setColor(green);
        row->addWidget(check, 0, Qt::AlignTop);
        QLabel *text = themedLabel(
            QStringLiteral("Ваша апелляция успешно отправлена администраторам. Ожидайте решения."),
            theme.text().bodyMedium, c.onSurface, card);
        text->setObjectName(QStringLiteral("appealSentText"));
        row->addWidget(text, 1);
        m_appealLayout->addWidget(card);
        return;
    }

    card->setObjectName(QStringLiteral("appealCard"));
    card->setStyleSheet(
        QStringLiteral("#appealCard { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(c.surfaceContainerLow.name(QColor::HexArgb), c.outlineVariant.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    TextStyle captionStyle = theme.text().labelSmall;
    captionStyle.weight = QFont::Bold;
    captionStyle.letterSpacing = 1.0;
    QLabel *caption
        = themedLabel(QStringLiteral("ОБЖАЛОВАНИЕ БЛОКИРОВКИ"), captionStyle, c.onSurfaceVariant, card);
    caption->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    column->addWidget(caption);

    m_appealField = new QPlainTextEdit(card);
    m_appealField->setObjectName(QStringLiteral("appealField"));
    m_appealField->setPlaceholderText(QStringLiteral("Опишите вашу ситуацию администраторам сервера..."));
    m_appealField->setFont(AppTheme::font(theme.text().bodyLarge));
    m_appealField->setTabChangesFocus(true);
    const QFontMetrics fm(m_appealField->font());
    m_appealField->setFixedHeight(fm.lineSpacing() * 3 + 12);
    auto *field = new OutlinedField(m_appealField, card);
    field->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    column->addWidget(field);

    m_appealButton
        = new MaterialButton(QStringLiteral("Отправить апелляцию"), MaterialButton::Style::filled, card);
    m_appealButton->setObjectName(QStringLiteral("sendAppealButton"));
    m_appealButton->setIconGlyph(MaterialIcons::send);
    m_appealButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_appealButton, &QAbstractButton::clicked, this, [this] { sendAppeal(); });
    column->addWidget(m_appealButton);
    m_appealLayout->addWidget(card);
    setSending(m_isSending);
}

void StatusScreenView::setSending(bool sending)
{
    m_isSending = sending;
    if (!m_appealButton)
        return;
    m_appealButton->setText(sending ? QStringLiteral("Отправка...") : QStringLiteral("Отправить апелляцию"));
    m_appealButton->setBusy(sending);
}

QCoro::Task<void> StatusScreenView::sendAppeal()
{
    if (!m_appealField || m_isSending)
        co_return;
    const QString text = m_appealField->toPlainText().trimmed();
    if (text.isEmpty())
        co_return;
    MountGuard guard(this);
    setSending(true);
    QString failure;
    try {
        AppContext *context = &m_context;
        const qint64 userId = context->preferences().getInt(QStringLiteral("banned_user_id")).value_or(0);
        co_await context->api().appealBan(userId, text);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    }
    if (!guard.alive())
        co_return;
    if (!failure.isEmpty()) {
        qWarning().noquote() << "StatusScreen: appeal failed:" << failure;
        setSending(false);
        showSnack(this, QStringLiteral("Ошибка отправки апелляции: ") + failure,
            AppTheme::current().scheme().error);
        co_return;
    }
    m_isSending = false;
    m_appealSent = true;
    buildAppealPanel();
}

void StatusScreenView::switchAccount()
{
    m_context.preferences().clear();
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    navigator->pushAndRemoveAll(m_context.screens().create(QStringLiteral("LoginScreen")));
}

void StatusScreenView::openUpdateLink()
{
    const std::optional<QString> &address = m_screen->updateUrl();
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

void StatusScreenView::startEntrance()
{
    // The badge class has no meta-object of its own, so it is kept, not looked up.
    if (auto *badge = static_cast<StatusBadge *>(m_badge)) {
        badge->setProgress(0.0, 0.0);
        auto *grow = new QVariantAnimation(badge);
        grow->setStartValue(0.0);
        grow->setEndValue(1.0);
        grow->setDuration(600);
        connect(grow, &QVariantAnimation::valueChanged, badge, [badge, grow](const QVariant &v) {
            const double linear = double(grow->currentTime()) / grow->duration();
            badge->setProgress(v.toDouble(), qMin(1.0, linear * 1.5));
        });
        connect(grow, &QVariantAnimation::finished, badge, [badge] { badge->setProgress(1.0, 1.0); });
        grow->setEasingCurve(PopInWidget::overshootCurve());
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (auto *title = findChild<QLabel *>(QStringLiteral("statusTitle")))
        fadeIn(title, 200);
    if (auto *message = findChild<QLabel *>(QStringLiteral("statusMessage")))
        fadeIn(message, 400);
    if (m_appealPanel)
        fadeIn(m_appealPanel, 500);
    for (const char *name : { "switchAccountButton", "downloadUpdateButton" }) {
        if (auto *button = findChild<QWidget *>(QLatin1String(name)))
            fadeIn(button, 600);
    }
}

void StatusScreenView::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const QColor accent = noticeFor(m_screen->type()).accent;
    auto blend = [](const QColor &base, const QColor &tint, double amount) {
        return QColor::fromRgbF(base.redF() + (tint.redF() - base.redF()) * amount,
            base.greenF() + (tint.greenF() - base.greenF()) * amount,
            base.blueF() + (tint.blueF() - base.blueF()) * amount);
    };
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, blend(theme.pageBackground(), accent, 0.06));
    gradient.setColorAt(0.45, theme.pageBackground());
    gradient.setColorAt(1.0, c.surfaceContainerLow);
    p.fillRect(rect(), gradient);
}

void StatusScreenView::changeEvent(QEvent *event)
{
    // A new theme: rebuild with its colours (the appeal text and state are kept).
    if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
        m_rebuilding = true;
        QTimer::singleShot(0, this, [this] { build(); });
    }
    QWidget::changeEvent(event);
}
