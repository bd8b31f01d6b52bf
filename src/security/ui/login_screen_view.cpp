#include "security/ui/login_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/users_list_screen_arguments.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/mount_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/glass_panel.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_view.h"
#include "core/ui/widgets/language_sheet.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/picture_view.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "security/device_hash.h"
#include "security/proof_of_work.h"
#include "security/ui/login_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

const QString kFailedAttemptsKey = QStringLiteral("auth_failed_attempts");
const QString kLockoutUntilKey = QStringLiteral("auth_lockout_until");
const QString kLoadingQuestion = QStringLiteral("Загрузка...");
const QString kFailedQuestion = QStringLiteral("Ошибка загрузки");
constexpr int kColumnWidth = 400;
constexpr int kCrossFadeMs = 250;
constexpr int kIllustrationSize = 300;

// A failure's text as the user reads it.
QString shownMessage(const std::exception &error)
{
    QString message = QString::fromUtf8(error.what());
    message.remove(QStringLiteral("Exception: "));
    return message;
}

// The old look of a widget laid over its new content and faded out. Only
// the widget itself is pictured: its background stays the live one.
void crossFade(QWidget *widget)
{
    if (!widget->isVisible() || widget->size().isEmpty())
        return;
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap picture(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    fadeOutPicture(picture, widget, kCrossFadeMs, QEasingCurve::Linear);
}

// A Material checkbox: a rounded square that fills with the primary colour
// and shows a check mark when checked.
class TermsCheckBox : public QCheckBox
{
public:
    explicit TermsCheckBox(QWidget *parent)
        : QCheckBox(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override { return { 40, 40 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
        if (hasFocus() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(isChecked() ? c.primary : c.onSurface, hasFocus() ? 0.12 : 0.08));
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawRoundedRect(box, 3, 3);
            paintIcon(p, box, MaterialIcons::check, 16, c.onPrimary);
        } else {
            p.setPen(QPen(c.onSurfaceVariant, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        }
    }
};

// The red lockout banner: a timer icon and the countdown.
class LockoutBanner : public QWidget
{
public:
    explicit LockoutBanner(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("lockoutBanner"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        m_icon = new IconView(MaterialIcons::timer, 22, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        TextStyle style = AppTheme::current().text().bodyMedium;
        style.weight = QFont::DemiBold;
        m_text = themedLabel(QString(), style, AppTheme::current().scheme().error, this);
        m_text->setObjectName(QStringLiteral("lockoutText"));
        row->addWidget(m_text, 1);
        restyle();
    }

    QLabel *text() const { return m_text; }

    void restyle()
    {
        const ColorScheme &c = AppTheme::current().scheme();
        m_icon->setColor(c.error);
        setTextColor(m_text, c.error);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(c.error, 0.45), 1));
        p.setBrush(withOpacity(c.error, 0.10));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    IconView *m_icon;
    QLabel *m_text;
};

} // namespace

LoginScreenView::LoginScreenView(AppContext &context, LoginScreen *screen)
    : QWidget(screen)
    , m_context(context)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("loginScreenView"));
    createWidgets();
    initState();
    restyle();
    connect(&m_context.locale(), &LocaleProvider::changed, this, &LoginScreenView::build);
}

LoginScreenView::~LoginScreenView()
{
    dispose();
}

void LoginScreenView::createWidgets()
{
    const AppTheme &theme = AppTheme::current();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Transparent over the wallpaper without a style sheet: one would pin the
    // palette of everything inside and keep theme changes out.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    auto *pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(24, 8, 24, 8);
    auto *columnWidget = new QWidget(page);
    columnWidget->setObjectName(QStringLiteral("loginColumn"));
    columnWidget->setMaximumWidth(kColumnWidth);
    pageRow->addStretch(1);
    pageRow->addWidget(columnWidget, 100);
    pageRow->addStretch(1);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    // The picture, else a large icon (the build ships no animation player).
    const QPixmap picture(QStringLiteral(":/images/fon.png"));
    if (!picture.isNull()) {
        auto *illustration = new QLabel(columnWidget);
        const qreal dpr = qMax<qreal>(1.0, devicePixelRatioF());
        QPixmap scaled = picture.scaled(
            QSize(kIllustrationSize, kIllustrationSize) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        illustration->setPixmap(scaled);
        illustration->setFixedSize(kIllustrationSize, kIllustrationSize);
        illustration->setAlignment(Qt::AlignCenter);
        m_illustration = illustration;
    } else {
        auto *icon = new IconView(MaterialIcons::forum, 120, columnWidget);
        icon->setFixedSize(kIllustrationSize, kIllustrationSize);
        m_illustration = icon;
    }
    m_illustration->setObjectName(QStringLiteral("loginIllustration"));
    column->addWidget(m_illustration, 0, Qt::AlignHCenter);

    TextStyle titleStyle = theme.text().headlineMedium;
    titleStyle.weight = QFont::Bold;
    m_title = themedLabel(QString(), titleStyle, theme.scheme().onSurface, columnWidget);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(16);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(14);

    m_usernameField = new FormTextField(form);
    m_usernameField->setObjectName(QStringLiteral("usernameField"));
    m_usernameField->setLeadingIcon(MaterialIcons::person);
    m_usernameField->setValidator(
        [locale = &m_context.locale()](const QString &text) { return validateFilled(text, *locale); });
    formColumn->addWidget(m_usernameField);

    m_handleField = new FormTextField(form);
    m_handleField->setObjectName(QStringLiteral("handleField"));
    m_handleField->setLeadingIcon(MaterialIcons::alternateEmail);
    m_handleField->setValidator(&LoginScreenView::validateHandle);
    formColumn->addWidget(m_handleField);

    m_passwordField = new FormTextField(form);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setLeadingIcon(MaterialIcons::lock);
    m_passwordField->setValidator(
        [locale = &m_context.locale()](const QString &text) { return validateFilled(text, *locale); });
    m_passwordToggle = new IconButton(MaterialIcons::visibility);
    m_passwordToggle->setObjectName(QStringLiteral("passwordToggle"));
    m_passwordToggle->setFocusPolicy(Qt::NoFocus);
    m_passwordField->setTrailingWidget(m_passwordToggle);
    formColumn->addWidget(m_passwordField);

    m_captchaRow = new QWidget(form);
    m_captchaRow->setObjectName(QStringLiteral("captchaRow"));
    auto *captchaLayout = new QHBoxLayout(m_captchaRow);
    captchaLayout->setContentsMargins(0, 0, 0, 0);
    captchaLayout->setSpacing(8);
    m_captchaField = new FormTextField(m_captchaRow);
    m_captchaField->setObjectName(QStringLiteral("captchaField"));
    m_captchaField->setLeadingIcon(MaterialIcons::calculate);
    m_captchaField->setValidator(&LoginScreenView::validateCaptchaAnswer);
    m_captchaField->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    captchaLayout->addWidget(m_captchaField, 1);
    m_captchaRefresh = new IconButton(MaterialIcons::refresh, m_captchaRow);
    m_captchaRefresh->setObjectName(QStringLiteral("captchaRefreshButton"));
    // Centred on the field's box, which sits below the room of its floating label.
    auto *refreshColumn = new QVBoxLayout;
    refreshColumn->setContentsMargins(
        0, FormTextField::kLabelRoom + (FormTextField::kBoxHeight - 40) / 2, 0, 0);
    refreshColumn->addWidget(m_captchaRefresh);
    refreshColumn->addStretch(1);
    captchaLayout->addLayout(refreshColumn);
    formColumn->addWidget(m_captchaRow);

    m_termsRow = new QWidget(form);
    m_termsRow->setObjectName(QStringLiteral("termsRow"));
    auto *termsLayout = new QHBoxLayout(m_termsRow);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    termsLayout->setSpacing(8);
    m_termsCheck = new TermsCheckBox(m_termsRow);
    m_termsCheck->setObjectName(QStringLiteral("termsCheckBox"));
    m_termsCheck->setAccessibleName(QStringLiteral("Я принимаю Политику и соглашаюсь с Условиями"));
    termsLayout->addWidget(m_termsCheck, 0, Qt::AlignVCenter);
    m_termsLabel
        = themedLabel(QString(), theme.text().bodyMedium, theme.scheme().onSurfaceVariant, m_termsRow);
    m_termsLabel->setObjectName(QStringLiteral("termsLabel"));
    m_termsLabel->setTextFormat(Qt::RichText);
    m_termsLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    termsLayout->addWidget(m_termsLabel, 1);
    formColumn->addWidget(m_termsRow);

    auto *banner = new LockoutBanner(form);
    m_lockoutBanner = banner;
    m_lockoutText = banner->text();
    formColumn->addWidget(m_lockoutBanner);

    m_submitButton = new MaterialButton(QString(), MaterialButton::Style::filled, form);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFixedHeight(50);
    m_submitButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextStyle buttonStyle = theme.text().titleSmall;
    buttonStyle.weight = QFont::Bold;
    m_submitButton->setFont(AppTheme::font(buttonStyle));
    formColumn->addSpacing(2);
    formColumn->addWidget(m_submitButton);

    m_forgotButton = new MaterialButton(QString(), MaterialButton::Style::text, form);
    m_forgotButton->setObjectName(QStringLiteral("forgotPasswordButton"));
    formColumn->addWidget(m_forgotButton, 0, Qt::AlignHCenter);

    m_card = new GlassPanel(form, 24, QMargins(20, 20, 20, 12));
    m_card->setObjectName(QStringLiteral("loginCard"));
    m_card->setParent(columnWidget);
    column->addWidget(m_card);
    column->addSpacing(4);

    m_toggleButton = new MaterialButton(QString(), MaterialButton::Style::text, columnWidget);
    m_toggleButton->setObjectName(QStringLiteral("toggleModeButton"));
    column->addWidget(m_toggleButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Over everything, in the top right corner.
    m_languageButton = new IconButton(MaterialIcons::language, this);
    m_languageButton->setObjectName(QStringLiteral("languageButton"));

    m_lockoutTimer = new QTimer(this);
    m_lockoutTimer->setInterval(1000);
    connect(m_lockoutTimer, &QTimer::timeout, this, &LoginScreenView::onLockoutTick);

    // Keyboard actions: Return moves on, or submits where the form ends.
    connect(m_usernameField, &FormTextField::submitted, this,
        [this] { (m_isLogin ? m_passwordField : m_handleField)->setFocus(Qt::TabFocusReason); });
    connect(m_handleField, &FormTextField::submitted, this,
        [this] { m_passwordField->setFocus(Qt::TabFocusReason); });
    connect(m_passwordField, &FormTextField::submitted, this, &LoginScreenView::onPasswordSubmitted);
    connect(m_captchaField, &FormTextField::submitted, this, [this] { submit(); });

    connect(m_passwordToggle, &QAbstractButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        build();
    });
    connect(m_captchaRefresh, &QAbstractButton::clicked, this, [this] { loadCaptcha(); });
    connect(m_termsCheck, &QCheckBox::toggled, this, [this](bool checked) { m_termsAccepted = checked; });
    connect(m_submitButton, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(m_forgotButton, &QAbstractButton::clicked, this, &LoginScreenView::openRecovery);
    connect(m_toggleButton, &QAbstractButton::clicked, this, &LoginScreenView::toggleMode);
    connect(m_languageButton, &QAbstractButton::clicked, this, [this] { selectLanguage(); });

    setTabOrder(m_usernameField->editor(), m_handleField->editor());
    setTabOrder(m_handleField->editor(), m_passwordField->editor());
    setTabOrder(m_passwordField->editor(), m_captchaField->editor());
}

void LoginScreenView::initState()
{
    // The two links of the terms caption.
    connect(m_termsLabel, &QLabel::linkActivated, this, [this](const QString &link) {
        if (link == QLatin1String("privacy"))
            openPrivacy();
        else if (link == QLatin1String("terms"))
            openTerms();
    });
    loadLockout();
}

QString LoginScreenView::validateFilled(const QString &text, const LocaleProvider &locale)
{
    return text.trimmed().isEmpty() ? locale.translate(QStringLiteral("fill_fields")) : QString();
}

QString LoginScreenView::t(const char *key) const
{
    return m_context.locale().translate(QLatin1String(key));
}

QString LoginScreenView::validateHandle(const QString &text)
{
    const QString handle = text.trimmed();
    if (handle.isEmpty())
        return QStringLiteral("Придумайте @handle");
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9_]{3,30}$"));
    if (!rule.match(handle.toLower()).hasMatch())
        return QStringLiteral("3-30 латинских букв или цифр");
    return QString();
}

QString LoginScreenView::validateCaptchaAnswer(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Решите пример") : QString();
}

QString LoginScreenView::lockoutCountdown(qint64 msecondsLeft)
{
    // Rounded up: the banner shows 5:00 at the start and 0:01 in the last second.
    const qint64 seconds = msecondsLeft <= 0 ? 0 : (msecondsLeft + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void LoginScreenView::restyle()
{
    m_restyling = true;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const bool dark = theme.brightness() == Brightness::dark;
    m_wallpaper = QPixmap(dark ? QStringLiteral(":/images/black-wallpaper-auth.png")
                               : QStringLiteral(":/images/ligth-wallpaper-auth.png"));
    setTextColor(m_title, c.onSurface);
    setTextColor(m_termsLabel, c.onSurfaceVariant);
    QPalette termsPal = m_termsLabel->palette();
    termsPal.setColor(QPalette::Link, c.primary);
    m_termsLabel->setPalette(termsPal);
    if (auto *icon = qobject_cast<IconView *>(m_illustration))
        icon->setColor(c.primary);
    m_languageButton->setColor(c.onSurface);
    static_cast<LockoutBanner *>(m_lockoutBanner)->restyle();
    m_restyling = false;
    // Rich text takes its link colour when it is set: set it again.
    m_termsLabel->clear();
    build();
    update();
}

void LoginScreenView::build()
{
    const bool locked = m_lockoutUntil.has_value();
    m_title->setText(t(m_isLogin ? "login" : "register"));
    m_languageButton->setToolTip(t("select_language"));
    m_languageButton->setAccessibleName(t("select_language"));

    m_usernameField->setLabel(t("username_label"));
    m_usernameField->setEnabled(!locked);
    m_handleField->setLabel(QStringLiteral("Имя пользователя (handle)"));
    m_handleField->setVisible(!m_isLogin);
    m_passwordField->setLabel(t("password_label"));
    m_passwordField->setEnabled(!locked);
    m_passwordField->editor()->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_passwordToggle->setCodePoint(
        m_passwordHidden ? MaterialIcons::visibility : MaterialIcons::visibilityOff);

    m_captchaRow->setVisible(!m_isLogin);
    m_captchaField->setLabel(m_captchaQuestion.isEmpty() ? QStringLiteral("Капча...")
                                                         : QStringLiteral("Решите: ") + m_captchaQuestion);
    m_termsRow->setVisible(!m_isLogin);
    {
        const QSignalBlocker blocker(m_termsCheck);
        m_termsCheck->setChecked(m_termsAccepted);
    }
    m_termsLabel->setText(
        QStringLiteral("Я принимаю <a href=\"privacy\" style=\"text-decoration:none\"><b>Политику</b></a>"
                       " и соглашаюсь с <a href=\"terms\" style=\"text-decoration:none\">"
                       "<b>Условиями</b></a>"));

    m_lockoutBanner->setVisible(locked);
    if (locked) {
        const qint64 left = QDateTime::currentDateTime().msecsTo(*m_lockoutUntil);
        m_lockoutText->setText(t("try_again_in") + QLatin1Char(' ') + lockoutCountdown(left));
    }

    m_submitButton->setText(m_isLoading ? QString() : t(m_isLogin ? "sign_in" : "sign_up"));
    m_submitButton->setAccessibleName(t(m_isLogin ? "sign_in" : "sign_up"));
    m_submitButton->setBusy(m_isLoading);
    if (!m_isLoading)
        m_submitButton->setEnabled(!locked);

    m_forgotButton->setText(t("forgot_password"));
    m_forgotButton->setVisible(m_isLogin);
    m_toggleButton->setText(t(m_isLogin ? "no_account" : "has_account"));
    placeLanguageButton();
}

void LoginScreenView::resetForm()
{
    for (FormTextField *field : { m_usernameField, m_handleField, m_passwordField, m_captchaField })
        field->reset();
}

bool LoginScreenView::validateForm()
{
    // Every field shows its message at once, not only the first failing one.
    bool valid = m_usernameField->validate();
    if (!m_isLogin)
        valid = m_handleField->validate() && valid;
    valid = m_passwordField->validate() && valid;
    if (!m_isLogin)
        valid = m_captchaField->validate() && valid;
    return valid;
}

void LoginScreenView::toggleMode()
{
    crossFade(m_title);
    crossFade(m_toggleButton);
    m_isLogin = !m_isLogin;
    resetForm();
    m_handleField->setText(QString());
    build();
    if (!m_isLogin && !m_captchaId)
        loadCaptcha();
}

QCoro::Task<void> LoginScreenView::loadCaptcha()
{
    MountGuard guard(this);
    m_captchaQuestion = kLoadingQuestion;
    m_captchaField->setText(QString());
    build();
    QJsonObject captcha;
    captcha = co_await m_context.api().getCaptcha();
    if (!guard.alive())
        co_return;

    std::optional<qint64> difficulty = 4;
    const QJsonValue difficultyValue = captcha.value(QLatin1String("difficulty"));
    if (!difficultyValue.isNull() && !difficultyValue.isUndefined())
        difficulty = json::toInt(difficultyValue);
    if (captcha.isEmpty() || !difficulty) {
        if (!captcha.isEmpty())
            qWarning("LoginScreen: the captcha's difficulty is not an integer");
        m_captchaQuestion = kFailedQuestion;
        build();
        co_return;
    }
    auto optionalText = [&captcha](const char *key) -> std::optional<QString> {
        const QJsonValue value = captcha.value(QLatin1String(key));
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        return json::toText(value);
    };
    m_captchaId = optionalText("captcha_id");
    m_captchaQuestion = optionalText("question").value_or(QString());
    m_captchaChallenge = optionalText("challenge");
    // Out-of-range values stay out of range: the proof of work refuses them.
    m_captchaDifficulty = int(std::clamp<qint64>(*difficulty, INT_MIN, INT_MAX));
    build();
}

QCoro::Task<std::optional<QString>> LoginScreenView::solveProofOfWork(QString challenge, int difficulty)
{
    return ProofOfWork::solve(std::move(challenge), difficulty, m_stop.get_token());
}

QString LoginScreenView::deviceHash()
{
    return ::deviceHash();
}

void LoginScreenView::setLoading(bool loading)
{
    m_isLoading = loading;
    build();
}

void LoginScreenView::onPasswordSubmitted()
{
    if (m_isLogin)
        submit();
    else
        m_captchaField->setFocus(Qt::TabFocusReason);
}

QCoro::Task<void> LoginScreenView::submit()
{
    if (m_lockoutUntil) {
        showError(t("too_many_attempts"));
        co_return;
    }
    if (!validateForm() || m_isLoading)
        co_return;
    if (!m_isLogin) {
        if (!m_termsAccepted) {
            showError(
                QStringLiteral("Необходимо принять Политику конфиденциальности и Условия использования."));
            co_return;
        }
        if (m_captchaField->text().trimmed().isEmpty()) {
            showError(QStringLiteral("Пожалуйста, решите пример (защита от ботов)."));
            co_return;
        }
        if (m_handleField->text().trimmed().isEmpty()) {
            showError(QStringLiteral("Пожалуйста, придумайте уникальное имя пользователя (handle)."));
            co_return;
        }
    }
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    setLoading(true);

    MountGuard guard(this);
    const bool registering = !m_isLogin;
    const QString username = m_usernameField->text().trimmed();
    const QString password = m_passwordField->text().trimmed();
    try {
        AppContext *context = &m_context;
        QJsonObject answer;
        if (registering) {
            RegisterRequest request;
            request.deviceHash = deviceHash();
            if (!m_captchaChallenge)
                throw std::runtime_error("Ошибка криптографического челленджа. Попробуйте обновить капчу.");
            request.username = username;
            request.password = password;
            request.handle = m_handleField->text().trimmed().toLower();
            request.termsAccepted = true;
            request.challenge = *m_captchaChallenge;
            request.difficulty = m_captchaDifficulty;
            request.captchaId = m_captchaId.value_or(QString());
            request.captchaAnswer = m_captchaField->text().trimmed();
            const std::optional<QString> nonce
                = co_await solveProofOfWork(request.challenge, request.difficulty);
            if (!nonce) {
                qInfo("LoginScreen: registration stopped: the screen was closed during the proof of work");
                co_return;
            }
            if (!guard.alive())
                co_return;
            request.nonce = *nonce;
            answer = co_await context->api().registerUser(request);
        } else {
            answer = co_await context->api().login(password, username);
        }
        if (!guard.alive())
            co_return;
        co_await handleAuthResponse(answer);
    } catch (const ApiError &error) {
        if (!guard.mounted() || error.kind() == ApiError::Kind::Cancelled)
            co_return;
        qWarning().noquote() << "LoginScreen:" << (registering ? "registration" : "sign-in")
                             << "failed:" << error.message();
        if (error.kind() == ApiError::Kind::Timeout || error.kind() == ApiError::Kind::Network)
            showError(t("no_connection"));
        else if (!error.hasResponse())
            showError(shownMessage(error));
        else if (!registering && error.status() == 403)
            registerFailedAttempt();
        else
            showError(t("error"));
        if (registering)
            loadCaptcha();
    } catch (const std::exception &error) {
        if (!guard.alive())
            co_return;
        qWarning().noquote() << "LoginScreen:" << (registering ? "registration" : "sign-in")
                             << "failed:" << QString::fromUtf8(error.what());
        showError(shownMessage(error));
        if (registering)
            loadCaptcha();
    }
    if (guard.alive())
        setLoading(false);
}

QCoro::Task<void> LoginScreenView::handleAuthResponse(QJsonObject answer)
{
    const QJsonValue userValue = answer.value(QLatin1String("user"));
    if (!userValue.isObject()) {
        if (!m_isLogin) {
            const QJsonValue error = answer.value(QLatin1String("error"));
            showError(error.isString() ? error.toString() : t("error"));
            loadCaptcha();
        } else {
            registerFailedAttempt();
        }
        co_return;
    }
    const QJsonObject user = userValue.toObject();
    const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id")));
    if (!id) {
        qWarning("LoginScreen: the answer's user has no integer id");
        showError(t("error"));
        if (!m_isLogin)
            loadCaptcha();
        co_return;
    }
    const QString name = json::toText(user.value(QLatin1String("username")));
    const QString avatarUrl = json::toText(user.value(QLatin1String("avatar_url")));

    clearLockout();
    Preferences &prefs = m_context.preferences();
    prefs.setInt(QStringLiteral("myId"), *id);
    prefs.setString(QStringLiteral("myName"), name);
    prefs.setString(QStringLiteral("myAvatarUrl"), avatarUrl);

    MountGuard guard(this);
    co_await setUpKeys(m_isLogin);
    if (!guard.mounted())
        co_return;
    Navigator *navigator = Navigator::of(this);
    const UsersListScreenArguments arguments { *id, name, avatarUrl };
    navigator->pushAndRemoveAll(
        m_context.screens().create(QStringLiteral("UsersListScreen"), arguments.toMap()));
}

void LoginScreenView::storeFailedAttempts()
{
    if (Preferences *prefs = &m_context.preferences())
        prefs->setInt(kFailedAttemptsKey, m_failedAttempts);
}

void LoginScreenView::loadLockout()
{
    Preferences *prefs = &m_context.preferences();
    if (!prefs)
        return;
    m_failedAttempts = int(prefs->getInt(kFailedAttemptsKey).value_or(0));
    const std::optional<QString> stored = prefs->getString(kLockoutUntilKey);
    if (!stored)
        return;
    QDateTime until = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!until.isValid())
        until = QDateTime::fromString(*stored, Qt::ISODate);
    if (until.isValid() && QDateTime::currentDateTime() < until) {
        m_lockoutUntil = until;
        startLockoutTimer();
    } else {
        clearLockout();
    }
}

void LoginScreenView::registerFailedAttempt()
{
    ++m_failedAttempts;
    try {
        storeFailedAttempts();
    } catch (const std::exception &e) {
        qWarning().noquote() << "LoginScreen: the failed attempt could not be stored:"
                             << QString::fromUtf8(e.what());
    }
    if (m_failedAttempts < kMaxFailedAttempts) {
        showError(t("auth_error") + QStringLiteral(". ") + t("attempts_left") + QStringLiteral(": ")
            + QString::number(kMaxFailedAttempts - m_failedAttempts));
        return;
    }
    m_lockoutUntil = QDateTime::currentDateTime().addSecs(kLockoutSeconds);
    try {
        if (Preferences *prefs = &m_context.preferences())
            prefs->setString(kLockoutUntilKey, m_lockoutUntil->toString(Qt::ISODateWithMs));
    } catch (const std::exception &e) {
        qWarning().noquote() << "LoginScreen: the lockout could not be stored:"
                             << QString::fromUtf8(e.what());
    }
    build();
    startLockoutTimer();
    showError(t("too_many_attempts"));
}

void LoginScreenView::clearLockout()
{
    try {
        if (Preferences *prefs = &m_context.preferences()) {
            prefs->remove(kLockoutUntilKey);
            prefs->setInt(kFailedAttemptsKey, 0);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "LoginScreen: the lockout could not be cleared:"
                             << QString::fromUtf8(e.what());
    }
    m_lockoutUntil.reset();
    m_failedAttempts = 0;
    build();
}

void LoginScreenView::startLockoutTimer()
{
    m_lockoutTimer->stop();
    m_lockoutTimer->start();
}

void LoginScreenView::onLockoutTick()
{
    if (m_lockoutUntil && QDateTime::currentDateTime() > *m_lockoutUntil) {
        clearLockout();
        m_lockoutTimer->stop();
        return;
    }
    build();
}

QCoro::Task<void> LoginScreenView::selectLanguage()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The sheet sets the language; every screen rebuilds on the change.
    co_await navigator->showBottomSheet(new LanguageSheet(m_context.locale()));
}

void LoginScreenView::openTerms()
{
    AppContext *context = &m_context;
    try {
        context->urlLauncher().openExternal(QUrl(context->server().originText() + QStringLiteral("/terms")));
    } catch (const std::exception &e) {
        qWarning().noquote() << "LoginScreen: Error:" << QString::fromUtf8(e.what());
    }
}

void LoginScreenView::openPrivacy()
{
    AppContext *context = &m_context;
    try {
        context->urlLauncher().openExternal(
            QUrl(context->server().originText() + QStringLiteral("/privacy")));
    } catch (const std::exception &e) {
        qWarning().noquote() << "LoginScreen: Error:" << QString::fromUtf8(e.what());
    }
}

void LoginScreenView::openRecovery()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(m_context.screens().create(QStringLiteral("AccountRecoveryScreen")));
}

void LoginScreenView::showError(const QString &message)
{
    showSnack(this, message, true);
}

void LoginScreenView::dispose()
{
    m_stop.request_stop();
    if (m_lockoutTimer)
        m_lockoutTimer->stop();
}

void LoginScreenView::placeLanguageButton()
{
    const QSize size = m_languageButton->sizeHint();
    m_languageButton->setGeometry(width() - size.width() - 16, 16, size.width(), size.height());
    m_languageButton->raise();
}

void LoginScreenView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = AppTheme::current();
    if (m_wallpaper.isNull()) {
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, theme.scheme().primaryContainer);
        gradient.setColorAt(1, theme.pageBackground());
        p.fillRect(rect(), gradient);
        return;
    }
    // Cover the whole screen, cut evenly on the long side.
    const QSizeF picture = m_wallpaper.deviceIndependentSize();
    const double scale = qMax(width() / picture.width(), height() / picture.height());
    const QSizeF shown(width() / scale, height() / scale);
    const QRectF source(
        QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2)
            * m_wallpaper.devicePixelRatioF(),
        shown * m_wallpaper.devicePixelRatioF());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(rect()), m_wallpaper, source);
}

void LoginScreenView::resizeEvent(QResizeEvent *event)
{
    placeLanguageButton();
    QWidget::resizeEvent(event);
}

void LoginScreenView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && !m_restyling) {
        m_restyling = true;
        QTimer::singleShot(0, this, [this] { restyle(); });
    }
    QWidget::changeEvent(event);
}
