/*
 * Builds the sign-in and registration form once, then keeps it in step with a LoginScreenView that
 * holds the state. Typed text, clicks and the Return key go to the view; the view answers with
 * signals, and its changed() signal runs build(), which reads the whole state again and writes it
 * into the widgets. Colours take a separate path: restyle() applies the current theme and ends in
 * build(), and a palette change queues it again. The constructor has a fixed order: widgets,
 * connections, the view's initState(), then restyle(). Pictures are decoded in the paint handlers.
 */
#include "security/ui/login_screen.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/async/detach.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/glass_panel.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/picture_frame.h"
#include "core/ui/widgets/themed_label.h"
#include "security/ui/login_screen_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Widths and sizes are in device-independent pixels. The illustration's size also serves for the
// icon that stands in for it, so the layout is the same with either.
constexpr int kColumnWidth = 400;
constexpr int kCrossFadeMs = 250;
constexpr int kIllustrationSize = 300;

// The old look of a widget laid over its new content and faded out. Only
// the widget itself is pictured: its background stays the live one.
void crossFade(QWidget *widget)
{
    // A hidden or empty widget has nothing to fade, and a pixmap of size zero could not be painted
    // on.
    if (!widget->isVisible() || widget->size().isEmpty())
        return;
    const qreal dpr = widget->devicePixelRatioF();
    // The pixmap has physical pixels and is then told its ratio: a 200 by 40 widget at ratio 1.5
    // gets 300 by 60 pixels that still draw as 200 by 40. Without this the faded picture would be
    // blurred on a dense screen.
    QPixmap picture(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, which is in render()'s default flags.
    // With it the picture would carry an opaque background over the live one.
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    fadeOutPicture(picture, widget, kCrossFadeMs, QEasingCurve::Linear);
}

// A PNG of the resources, read without guessing its format: guessing (even
// with the format named) makes Qt load every image plug-in there is first.
QPixmap readPng(const QString &file)
{
    QImageReader reader(file, "PNG");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The login illustration, decoded and scaled when first painted: at start
// this screen waits behind the splash, whose first frame need not wait for
// the picture. Drawn centred, as a label draws its pixmap.
class Illustration : public QWidget
{
public:
    Illustration(QString file, int size, QWidget *parent)
        : QWidget(parent)
        , m_file(std::move(file))
    {
        setFixedSize(size, size);
    }

    // Whether the file is a picture, from its header alone.
    static bool readable(const QString &file)
    {
        QImageReader reader(file, "PNG");
        reader.setAutoDetectImageFormat(false);
        return reader.canRead();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = qMax<qreal>(1.0, devicePixelRatioF());
        // Runs at the first paint, when m_file is still set, and again when the widget moves to a
        // screen with another pixel ratio. Other paints reuse m_picture.
        if (!m_file.isEmpty() || m_dpr != dpr) {
            // m_source keeps the unscaled picture, so a change of ratio scales from full detail
            // and not from an already reduced copy. Clearing m_file marks the read as done even if
            // it failed, so a broken file is not read again at later paints.
            if (!m_file.isEmpty())
                m_source = readPng(m_file);
            m_file.clear();
            m_dpr = dpr;
            m_picture = m_source.isNull()
                ? QPixmap()
                : m_source.scaled(size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            m_picture.setDevicePixelRatio(dpr);
        }
        if (m_picture.isNull())
            return;
        QPainter p(this);
        // Back from physical to logical size: at ratio 2 a square picture is scaled to 600 pixels
        // and shown at 300. A picture that is not square is smaller than the widget on one side,
        // and alignedRect() centres it.
        const QSize shown = (QSizeF(m_picture.size()) / dpr).toSize();
        p.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, shown, rect()), m_picture);
    }

private:
    QString m_file;
    QPixmap m_source;
    QPixmap m_picture;
    qreal m_dpr = 0;
};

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

    // The widget is larger than the 18-pixel square it draws. The rest is room for the hover and
    // focus circle and for the pointer, as hitButton() takes the whole rectangle.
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
        // Keyboard focus wins over hovering: with both, the stronger 0.12 tint is drawn. The
        // circle comes first so that the square lies on top of it.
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
            // A 2-pixel pen is centred on its path, one pixel to either side. Moving the path in
            // by 1 keeps the outer edge on the same 18-pixel square as the filled state, so the
            // box does not change size when toggled.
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
        m_icon = new IconLabel(MaterialIcons::timer, 22, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        TextStyle style = AppTheme::current().text().bodyMedium;
        style.weight = QFont::DemiBold;
        m_text = themedLabel(QString(), style, AppTheme::current().scheme().error, this);
        m_text->setObjectName(QStringLiteral("lockoutText"));
        row->addWidget(m_text, 1);
        restyle();
    }

    // Lends the countdown label to LoginScreen, which writes the remaining time into it. The label
    // stays owned by the banner.
    QLabel *text() const { return m_text; }

    // The background and the border need no colours stored here, as paintEvent() reads the scheme
    // each time. The icon and the label keep theirs and must be told.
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
        // Half a pixel in from the edge, so that the 1-pixel border falls on whole pixels and is
        // not cut off at the rectangle's rim.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    IconLabel *m_icon;
    QLabel *m_text;
};

} // namespace

LoginScreen::LoginScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new LoginScreenView(context, this))
{
    setObjectName(QString(LoginRoute::name));
    // Comes before the connections and initState(), because the handlers write to these widgets
    // without testing for null.
    createWidgets();
    LoginScreenView *view = m_view;
    connect(view, &LoginScreenView::changed, this, &LoginScreen::build);
    connect(view, &LoginScreenView::formReset, this, &LoginScreen::resetForm);
    // Connected apart from changed(), because build() does not touch typed text: emptying a field
    // needs a signal of its own.
    connect(view, &LoginScreenView::captchaCleared, this, [this] { m_captchaField->setText(QString()); });
    connect(view, &LoginScreenView::formValidated, this, &LoginScreen::showValidation);
    connect(view, &LoginScreenView::submitting, this, &LoginScreen::dropFocus);
    connect(view, &LoginScreenView::errorShown, this,
        [this](const QString &message) { showSnack(this, message, true); });
    connect(
        view, &LoginScreenView::snack, this, [this](const QString &message) { showSnack(this, message); });
    // Needs the connections above, since restoring a lockout can already emit changed(). A lockout
    // that is still running is restored without that signal; the build() at the end of restyle()
    // is what first shows it.
    view->initState();
    restyle();
}

// Makes each widget once and wires it; both modes share them, and build() shows or hides the parts
// that differ. Texts that depend on mode or language are left empty here. The theme's colours
// given here are set again in restyle().
void LoginScreen::createWidgets()
{
    const AppTheme &theme = AppTheme::current();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to the height of the viewport, which lets the stretches above and below the
    // form centre it. When the window is too low for the form, the page keeps its minimum height
    // and scrolls.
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
    // With stretches of 1, 100 and 1 the column takes nearly the whole width of a narrow window.
    // In a wide one it stops at kColumnWidth and the side stretches share the rest equally, which
    // keeps it centred.
    pageRow->addWidget(columnWidget, 100);
    pageRow->addStretch(1);
    scroll->setWidget(page);
    // Has to follow setWidget(), which turns the page's background filling on. Set earlier, it
    // would be undone and the page would cover the wallpaper.
    page->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    // The picture, else a large icon (the build ships no animation player).
    const QString picture = QStringLiteral(":/images/fon.png");
    if (Illustration::readable(picture)) {
        m_illustration = new Illustration(picture, kIllustrationSize, columnWidget);
    } else {
        auto *icon = new IconLabel(MaterialIcons::forum, 120, columnWidget);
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
    // The locale is held by pointer and asked at validation time, so the message comes in the
    // language chosen by then. The locale must outlive the field.
    m_usernameField->setValidator([locale = &m_context.locale()](const QString &text) {
        return LoginScreenView::validateFilled(text, *locale);
    });
    formColumn->addWidget(m_usernameField);

    m_handleField = new FormTextField(form);
    m_handleField->setObjectName(QStringLiteral("handleField"));
    m_handleField->setLeadingIcon(MaterialIcons::alternateEmail);
    m_handleField->setValidator(&LoginScreenView::validateHandle);
    formColumn->addWidget(m_handleField);

    m_passwordField = new FormTextField(form);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setLeadingIcon(MaterialIcons::lock);
    m_passwordField->setValidator([locale = &m_context.locale()](const QString &text) {
        return LoginScreenView::validateFilled(text, *locale);
    });
    m_passwordToggle = new IconButton(MaterialIcons::visibility);
    m_passwordToggle->setObjectName(QStringLiteral("passwordToggle"));
    // A click on the eye leaves the focus in the password editor, so typing can go on, and Tab
    // does not stop here.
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
    // Only a hint for on-screen keyboards. A hardware keyboard can still enter other characters,
    // and the validator tests for nothing but an empty answer.
    m_captchaField->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    captchaLayout->addWidget(m_captchaField, 1);
    m_captchaRefresh = new IconButton(MaterialIcons::refresh, m_captchaRow);
    m_captchaRefresh->setObjectName(QStringLiteral("captchaRefreshButton"));
    // Centred on the field's box, which sits below the room of its floating label.
    auto *refreshColumn = new QVBoxLayout;
    // The 40 stands for the button's height: half of what the box has beyond it goes above the
    // button. With a box of 56, for example, the button would start 8 below the box's top edge.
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
    // Links can be followed by mouse and by keyboard, but the text cannot be selected. QLabel does
    // not open links itself by default; it emits linkActivated(), which is handled below.
    m_termsLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    termsLayout->addWidget(m_termsLabel, 1);
    formColumn->addWidget(m_termsRow);

    auto *banner = new LockoutBanner(form);
    m_lockoutBanner = banner;
    // Kept beside the banner because m_lockoutBanner is a plain QWidget pointer in the header,
    // where the banner's class is not known.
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

    // Keyboard actions: Return moves on, or submits where the form ends.
    connect(m_usernameField, &FormTextField::submitted, this,
        [this] { (m_view->isLogin() ? m_passwordField : m_handleField)->setFocus(Qt::TabFocusReason); });
    connect(m_handleField, &FormTextField::submitted, this,
        [this] { m_passwordField->setFocus(Qt::TabFocusReason); });
    connect(m_passwordField, &FormTextField::submitted, this, &LoginScreen::onPasswordSubmitted);
    LoginScreenView *view = m_view;
    // The view is the context object, so the connection goes with it. submit() is a coroutine, and
    // detach() takes its task because a slot cannot wait for it.
    connect(m_captchaField, &FormTextField::submitted, view,
        [view] { detach(view->submit(), QStringLiteral("LoginScreen: submitting")); });

    connect(m_passwordToggle, &QAbstractButton::clicked, view, &LoginScreenView::togglePasswordHidden);
    connect(m_captchaRefresh, &QAbstractButton::clicked, view,
        [view] { detach(view->loadCaptcha(), QStringLiteral("LoginScreen: the captcha")); });
    connect(m_termsCheck, &QCheckBox::toggled, view, &LoginScreenView::setTermsAccepted);
    connect(m_submitButton, &QAbstractButton::clicked, view,
        [view] { detach(view->submit(), QStringLiteral("LoginScreen: submitting")); });
    connect(m_forgotButton, &QAbstractButton::clicked, view, &LoginScreenView::openRecovery);
    connect(m_toggleButton, &QAbstractButton::clicked, view, &LoginScreenView::toggleMode);
    connect(m_languageButton, &QAbstractButton::clicked, view,
        [view] { detach(view->selectLanguage(), QStringLiteral("LoginScreen: the language sheet")); });

    // What is typed goes to the view as it is typed.
    connect(m_usernameField->editor(), &QLineEdit::textChanged, view, &LoginScreenView::setUsername);
    connect(m_handleField->editor(), &QLineEdit::textChanged, view, &LoginScreenView::setHandle);
    connect(m_passwordField->editor(), &QLineEdit::textChanged, view, &LoginScreenView::setPassword);
    connect(m_captchaField->editor(), &QLineEdit::textChanged, view, &LoginScreenView::setCaptchaAnswer);
    // The two links of the terms caption.
    connect(m_termsLabel, &QLabel::linkActivated, view, [view](const QString &link) {
        // These words are the href values in the caption that build() sets. Change one there and
        // it must be changed here too, or the link does nothing.
        if (link == QLatin1String("privacy"))
            view->openPrivacy();
        else if (link == QLatin1String("terms"))
            view->openTerms();
    });

    // Done last, when the editors are in the same window: setTabOrder() does not link widgets of
    // different windows. Tab skips hidden fields, so in sign-in mode it goes from the name
    // straight to the password.
    setTabOrder(m_usernameField->editor(), m_handleField->editor());
    setTabOrder(m_handleField->editor(), m_passwordField->editor());
    setTabOrder(m_passwordField->editor(), m_captchaField->editor());
}

// Applies the current theme to whatever keeps a colour of its own, then rebuilds. It is called
// once by the constructor and later from changeEvent(). Widgets that read the scheme while
// painting need just the repaint.
void LoginScreen::restyle()
{
    // While this is set, changeEvent() does not queue another restyle for palette changes caused
    // by the work below. A queued call arrives with the flag already set, and clearing it further
    // down lets the next theme change in.
    m_restyling = true;
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const bool dark = theme.brightness() == Brightness::dark;
    // Decoded when first painted: at start this screen waits hidden behind
    // the splash, whose first frame need not wait for the picture.
    m_wallpaper = QPixmap();
    m_wallpaperFile = dark ? QStringLiteral(":/images/black-wallpaper-auth.png")
                           : QStringLiteral(":/images/ligth-wallpaper-auth.png");
    setTextColor(m_title, c.onSurface);
    setTextColor(m_termsLabel, c.onSurfaceVariant);
    QPalette termsPal = m_termsLabel->palette();
    termsPal.setColor(QPalette::Link, c.primary);
    m_termsLabel->setPalette(termsPal);
    // m_illustration holds either an Illustration or the fallback IconLabel. The cast gives null
    // for the picture, which has no colour to set.
    if (auto *icon = qobject_cast<IconLabel *>(m_illustration))
        icon->setColor(c.primary);
    m_languageButton->setColor(c.onSurface);
    // A static cast will do, because createWidgets() puts nothing but a LockoutBanner into this
    // member.
    static_cast<LockoutBanner *>(m_lockoutBanner)->restyle();
    m_restyling = false;
    // Rich text takes its link colour when it is set: set it again.
    m_termsLabel->clear();
    build();
    update();
}

// Copies the view's state into the widgets and can be repeated at will: it runs for each
// changed(), which includes the ticks of a lockout. It leaves the typed texts alone, so a rebuild
// in the middle of typing loses nothing.
void LoginScreen::build()
{
    const LoginScreenView &v = *m_view;
    auto t = [&v](const char *key) { return v.t(key); };
    const bool isLogin = v.isLogin();
    const bool isLoading = v.isLoading();
    const bool locked = v.lockoutUntil().has_value();
    m_title->setText(t(isLogin ? "login" : "register"));
    m_languageButton->setToolTip(t("select_language"));
    m_languageButton->setAccessibleName(t("select_language"));

    m_usernameField->setLabel(t("username_label"));
    m_usernameField->setEnabled(!locked);
    m_handleField->setLabel(QStringLiteral("Имя пользователя (handle)"));
    m_handleField->setVisible(!isLogin);
    m_passwordField->setLabel(t("password_label"));
    m_passwordField->setEnabled(!locked);
    m_passwordField->editor()->setEchoMode(v.passwordHidden() ? QLineEdit::Password : QLineEdit::Normal);
    m_passwordToggle->setCodePoint(
        v.passwordHidden() ? MaterialIcons::visibility : MaterialIcons::visibilityOff);

    m_captchaRow->setVisible(!isLogin);
    // The plain caption covers an empty question, which loadCaptcha() stores when the server's
    // answer has none.
    m_captchaField->setLabel(v.captchaQuestion().isEmpty()
            ? QStringLiteral("Капча...")
            : QStringLiteral("Решите: ") + v.captchaQuestion());
    m_termsRow->setVisible(!isLogin);
    {
        // Setting the box from the state would otherwise emit toggled() and call the view's setter
        // from inside its own update, as though the user had clicked.
        const QSignalBlocker blocker(m_termsCheck);
        m_termsCheck->setChecked(v.termsAccepted());
    }
    m_termsLabel->setText(
        QStringLiteral("Я принимаю <a href=\"privacy\" style=\"text-decoration:none\"><b>Политику</b></a>"
                       " и соглашаюсь с <a href=\"terms\" style=\"text-decoration:none\">"
                       "<b>Условиями</b></a>"));

    m_lockoutBanner->setVisible(locked);
    // lockoutUntil() may be dereferenced only under this test, as it is empty when there is no
    // lockout. The time left is worked out anew at each build from the view's clock, so late or
    // missed ticks do not add up to an error.
    if (locked) {
        const qint64 left = v.now().msecsTo(*v.lockoutUntil());
        m_lockoutText->setText(
            t("try_again_in") + QLatin1Char(' ') + LoginScreenView::lockoutCountdown(left));
    }

    m_submitButton->setText(isLoading ? QString() : t(isLogin ? "sign_in" : "sign_up"));
    // The visible text goes away while loading, so the accessible name keeps telling a screen
    // reader what the button does.
    m_submitButton->setAccessibleName(t(isLogin ? "sign_in" : "sign_up"));
    m_submitButton->setBusy(isLoading);
    // Comes after setBusy(). During loading the enabled state is left as that call leaves it;
    // afterwards the lockout decides.
    if (!isLoading)
        m_submitButton->setEnabled(!locked);

    m_forgotButton->setText(t("forgot_password"));
    m_forgotButton->setVisible(isLogin);
    m_toggleButton->setText(t(isLogin ? "no_account" : "has_account"));
    placeLanguageButton();
}

// Runs inside toggleMode() before the mode flips, while the title and the toggle button still show
// the old words. That is the one moment when crossFade() can picture them; after build() it would
// fade the new text over itself.
void LoginScreen::resetForm()
{
    crossFade(m_title);
    crossFade(m_toggleButton);
    for (FormTextField *field : { m_usernameField, m_handleField, m_passwordField, m_captchaField })
        field->reset();
    // Matches the view, which drops its own copy of the handle in toggleMode().
    m_handleField->setText(QString());
}

// Makes the fields show their messages and nothing more: the verdict comes from the view's
// validateForm(), which applies the same rules to its own copies. The two fields that sign-in
// hides are left out, as they would otherwise fail unseen.
void LoginScreen::showValidation()
{
    m_usernameField->validate();
    if (!m_view->isLogin())
        m_handleField->validate();
    m_passwordField->validate();
    if (!m_view->isLogin())
        m_captchaField->validate();
}

void LoginScreen::dropFocus()
{
    // Focus outside this screen, for instance in another window, is left where it is.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

// The password ends the form in sign-in mode, so Return submits there. In registration the captcha
// answer still follows.
void LoginScreen::onPasswordSubmitted()
{
    if (m_view->isLogin())
        detach(m_view->submit(), QStringLiteral("LoginScreen: submitting"));
    else
        m_captchaField->setFocus(Qt::TabFocusReason);
}

void LoginScreen::placeLanguageButton()
{
    const QSize size = m_languageButton->sizeHint();
    // Sixteen pixels from the top and the right: in a screen 400 wide a button 40 wide starts at x
    // = 344. raise() keeps it above the scroll area, which covers the whole screen.
    m_languageButton->setGeometry(width() - size.width() - 16, 16, size.width(), size.height());
    m_languageButton->raise();
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = AppTheme::current();
    // restyle() names the file and the next paint reads it. The name is cleared even when reading
    // fails, so the gradient below takes over and the file is not tried again until the next
    // restyle.
    if (!m_wallpaperFile.isEmpty()) {
        m_wallpaper = readPng(m_wallpaperFile);
        m_wallpaperFile.clear();
    }
    if (m_wallpaper.isNull()) {
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, theme.scheme().primaryContainer);
        gradient.setColorAt(1, theme.pageBackground());
        p.fillRect(rect(), gradient);
        return;
    }
    // Cover the whole screen, cut evenly on the long side.
    const QSizeF picture = m_wallpaper.deviceIndependentSize();
    // The larger ratio makes the picture fill both sides. For a picture of 1000 by 2000 in a
    // screen of 500 by 800 the ratios are 0.5 and 0.4, so scale is 0.5, a part of 1000 by 1600 is
    // shown, and 200 are cut from the top and the bottom.
    const double scale = qMax(width() / picture.width(), height() / picture.height());
    const QSizeF shown(width() / scale, height() / scale);
    // drawPixmap() takes the source rectangle in the pixmap's physical pixels, hence the factor,
    // while the target is in logical ones.
    const QRectF source(
        QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2)
            * m_wallpaper.devicePixelRatioF(),
        shown * m_wallpaper.devicePixelRatioF());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(rect()), m_wallpaper, source);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    placeLanguageButton();
    QWidget::resizeEvent(event);
}

void LoginScreen::changeEvent(QEvent *event)
{
    // Several palette changes in a row lead to one restyle, as the flag is set as soon as one is
    // queued. The zero timer lets the palette reach the child widgets first, and with this as its
    // context it does not fire once the screen is destroyed.
    if (event->type() == QEvent::PaletteChange && !m_restyling) {
        m_restyling = true;
        QTimer::singleShot(0, this, [this] { restyle(); });
    }
    QWidget::changeEvent(event);
}
