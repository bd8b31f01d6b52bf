#include "profile/ui/app_lock_gate.h"

#include "core/app/app_context.h"
#include "core/app/app_lock_state.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/material_button.h"
#include "profile/ui/app_lock_gate_view.h"
#include "profile/ui/lock_palette.h"
#include "security/local_sign_out.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// A round key of the pad: a digit, or an icon.
class PadKey : public QAbstractButton
{
public:
    PadKey(const QString &label, char16_t icon, const LockPalette &palette, bool digit, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_palette(palette)
        , m_digit(digit)
    {
        setText(label);
        setFixedSize(72, 72);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_digit) {
            p.setPen(QPen(m_palette.keyBorder, 1));
            p.setBrush(m_palette.keyFill);
            p.drawEllipse(box);
        }
        QColor colour = m_icon == MaterialIcons::fingerprint ? m_palette.accent : m_palette.text;
        if (!isEnabled() && !m_digit) {
            colour = m_palette.secondaryText;
            colour.setAlphaF(colour.alphaF() * 0.3);
        }
        p.setPen(colour);
        if (m_digit) {
            QFont font = p.font();
            font.setPixelSize(26);
            font.setWeight(QFont::Medium);
            p.setFont(font);
            p.drawText(box, Qt::AlignCenter, text());
        } else {
            QFont font(QStringLiteral("Material Icons"));
            font.setPixelSize(28);
            p.setFont(font);
            p.drawText(box, Qt::AlignCenter, QString(QChar(m_icon)));
        }
    }

private:
    char16_t m_icon;
    LockPalette m_palette;
    bool m_digit;
};

// The four dots of the PIN: filled up to the length typed, red while the
// last PIN was wrong; shifted sideways while they shake.
class PinDots : public QWidget
{
public:
    PinDots(const AppLockGateView &view, const LockPalette &palette, QWidget *parent)
        : QWidget(parent)
        , m_view(view)
        , m_palette(palette)
    {
        setObjectName(QStringLiteral("pinDots"));
        setFixedSize(4 * 16 + 3 * 20 + 40, 32);
    }
    void setOffset(qreal offset)
    {
        m_offset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal left = (width() - (4 * 16 + 3 * 20)) / 2.0 + m_offset;
        for (int i = 0; i < AppLockGateView::kPinLength; ++i) {
            const bool filled = i < m_view.enteredPin().size();
            const qreal size = filled ? 16 : 12;
            const QPointF centre(left + i * 36 + 8, height() / 2.0);
            const QRectF dot(centre.x() - size / 2, centre.y() - size / 2, size, size);
            const QColor colour = m_view.pinError() ? LockPalette::error() : m_palette.accent;
            if (filled || m_view.pinError()) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
            } else {
                p.setPen(QPen(m_palette.softAccent, 1.5));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(dot);
        }
    }

private:
    const AppLockGateView &m_view;
    LockPalette m_palette;
    qreal m_offset = 0;
};

QLabel *textLabel(const QString &text, int pixelSize, bool bold, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AppLockGate::AppLockGate(AppContext &context, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(new AppLockGateView(context, this))
    , m_child(child)
{
    setObjectName(QString(AppLockGateRoute::name));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        m_child->setParent(this);
        m_child->setEnabled(false);
        m_child->hide();
    }
    context.service<AppLockState>().lock();
    connect(m_view, &AppLockGateView::changed, this, &AppLockGate::queueBuild);
    connect(m_view, &AppLockGateView::snack, this,
        [this](const QString &message) { showSnack(this, message, LockPalette::error()); });
    m_view->init();
    build();
}

AppLockGate::~AppLockGate()
{
    // Closed while still locked (a sign-out): what waited for the unlock goes.
    if (m_view->unlocked())
        return;
    if (AppLockState *lock = m_context.findService<AppLockState>())
        lock->abandon();
}

void AppLockGate::queueBuild()
{
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { build(); }, Qt::QueuedConnection);
}

void AppLockGate::build()
{
    m_buildQueued = false;
    if (m_view->unlocked()) {
        showChild();
        return;
    }
    const bool wasError = m_dots && m_shownError;
    delete m_lockView;
    m_lockView = new QWidget(this);
    m_lockView->setObjectName(QStringLiteral("lockView"));
    layout()->addWidget(m_lockView);
    const LockPalette palette = LockPalette::of(AppTheme::current());
    const LocaleProvider &locale = m_context.locale();
    auto *column = new QVBoxLayout(m_lockView);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(16);
    column->addStretch(1);

    QLabel *badge
        = textLabel(QStringLiteral("ZERO-KNOWLEDGE ENCRYPTED STORAGE"), 11, true, palette.accent, m_lockView);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setContentsMargins(14, 6, 14, 6);
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(palette.badgeFill.name(QColor::HexArgb), palette.softAccent.name(QColor::HexArgb)));
    column->addWidget(badge, 0, Qt::AlignHCenter);

    if (!m_view->showPinPad()) {
        auto *icon = new IconLabel(MaterialIcons::verifiedUser, 56, m_lockView);
        icon->setObjectName(QStringLiteral("lockIcon"));
        icon->setColor(palette.accent);
        icon->setFixedSize(112, 112);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title
            = textLabel(locale.translate(QStringLiteral("app_locked")), 24, true, palette.text, m_lockView);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(title);
        auto *unlock = new MaterialButton(
            locale.translate(QStringLiteral("unlock")), MaterialButton::Style::filled, m_lockView);
        unlock->setObjectName(QStringLiteral("unlockButton"));
        unlock->setIconGlyph(MaterialIcons::fingerprint);
        connect(unlock, &QAbstractButton::clicked, m_view, [view = m_view] {
            detach(view->tryBiometricUnlock(), QStringLiteral("AppLockGate: verification"));
        });
        column->addWidget(unlock, 0, Qt::AlignHCenter);
        auto *pin = new MaterialButton(
            locale.translate(QStringLiteral("enter_pin")), MaterialButton::Style::text, m_lockView);
        pin->setObjectName(QStringLiteral("enterPinButton"));
        connect(pin, &QAbstractButton::clicked, m_view, [view = m_view] { view->setShowPinPad(true); });
        column->addWidget(pin, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_dots = nullptr;
        return;
    }

    auto *header = new IconLabel(MaterialIcons::lock, 40, m_lockView);
    header->setObjectName(QStringLiteral("headerIcon"));
    header->setColor(m_view->pinError() ? LockPalette::error() : palette.accent);
    column->addWidget(header, 0, Qt::AlignHCenter);
    QLabel *title
        = textLabel(locale.translate(QStringLiteral("enter_pin")), 22, true, palette.text, m_lockView);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto *dots = new PinDots(*m_view, palette, m_lockView);
    m_dots = dots;
    column->addWidget(dots, 0, Qt::AlignHCenter);
    if (m_view->pinError() && !wasError)
        shake();
    m_shownError = m_view->pinError();

    if (m_view->lockedOut()) {
        QLabel *lockout
            = textLabel(QStringLiteral("Повторите через: %1 сек.").arg(m_view->lockoutSecondsLeft()), 14,
                true, LockPalette::error(), m_lockView);
        lockout->setObjectName(QStringLiteral("lockoutLine"));
        QColor fill = LockPalette::error();
        fill.setAlphaF(0.12);
        lockout->setContentsMargins(14, 6, 14, 6);
        lockout->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 14px; }")
                .arg(fill.name(QColor::HexArgb), LockPalette::error().name()));
        column->addWidget(lockout, 0, Qt::AlignHCenter);
    }

    if (m_view->showLogout()) {
        auto *logoutButton = new MaterialButton(
            locale.translate(QStringLiteral("logout")), MaterialButton::Style::tonal, m_lockView);
        logoutButton->setObjectName(QStringLiteral("logout"));
        logoutButton->setIconGlyph(MaterialIcons::logout);
        logoutButton->setAccentColor(LockPalette::error());
        connect(logoutButton, &QAbstractButton::clicked, this, &AppLockGate::logout);
        column->addWidget(logoutButton, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }

    auto *keypad = new QWidget(m_lockView);
    keypad->setObjectName(QStringLiteral("keypad"));
    keypad->setFixedWidth(280);
    auto *grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const bool enabled = !m_view->lockedOut();
    AppLockGateView *view = m_view;
    for (int digit = 0; digit <= 9; ++digit) {
        auto *key = new PadKey(QString::number(digit), 0, palette, true, keypad);
        key->setObjectName(QStringLiteral("key%1").arg(digit));
        key->setEnabled(enabled);
        connect(key, &QAbstractButton::clicked, view, [view, digit] { view->enterDigit(digit); });
        if (digit == 0)
            grid->addWidget(key, 3, 1, Qt::AlignCenter);
        else
            grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3, Qt::AlignCenter);
    }
    auto *biometric = new PadKey(QString(), MaterialIcons::fingerprint, palette, false, keypad);
    biometric->setObjectName(QStringLiteral("biometricKey"));
    biometric->setEnabled(enabled);
    connect(biometric, &QAbstractButton::clicked, view, [view] { view->setShowPinPad(false); });
    grid->addWidget(biometric, 3, 0, Qt::AlignCenter);
    auto *erase = new PadKey(QString(), MaterialIcons::backspace, palette, false, keypad);
    erase->setObjectName(QStringLiteral("deleteKey"));
    erase->setEnabled(enabled);
    connect(erase, &QAbstractButton::clicked, view, [view] { view->deleteDigit(); });
    grid->addWidget(erase, 3, 2, Qt::AlignCenter);
    column->addWidget(keypad, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void AppLockGate::shake()
{
    if (m_shake)
        m_shake->stop();
    else
        m_shake = new QVariantAnimation(this);
    m_shake->setDuration(400);
    m_shake->setStartValue(0.0);
    m_shake->setEndValue(1.0);
    disconnect(m_shake, nullptr, this, nullptr);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
        if (auto *dots = static_cast<PinDots *>(m_dots.data()))
            dots->setOffset(std::sin(t.toDouble() * 6 * M_PI) * 10 * (1 - t.toDouble()));
    });
    m_shake->start();
}

void AppLockGate::showChild()
{
    if (m_childShown)
        return;
    m_childShown = true;
    delete m_lockView;
    m_lockView = nullptr;
    m_dots = nullptr;
    if (m_child) {
        layout()->addWidget(m_child);
        m_child->setEnabled(true);
        m_child->show();
        m_child->setFocus();
    }
    // Links that came while locked go now, above the home screen.
    m_context.service<AppLockState>().unlock();
}

void AppLockGate::logout()
{
    // Nobody is to follow the links that waited for this lock.
    m_context.service<AppLockState>().abandon();
    signOutLocally(m_context);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(m_context.screens().create<LoginRoute>());
}

void AppLockGate::keyPressEvent(QKeyEvent *event)
{
    if (!m_view->unlocked() && m_view->showPinPad() && !m_view->showLogout()) {
        const int key = event->key();
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            m_view->enterDigit(key - Qt::Key_0);
            return;
        }
        if (key == Qt::Key_Backspace) {
            m_view->deleteDigit();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void AppLockGate::changeEvent(QEvent *event)
{
    // The palette follows the theme at once, also in the middle of a lock.
    if (event->type() == QEvent::PaletteChange && !m_view->unlocked())
        queueBuild();
    QWidget::changeEvent(event);
}

void AppLockGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_view->unlocked())
        setFocus();
}

void AppLockGate::paintEvent(QPaintEvent *)
{
    if (m_view->unlocked())
        return;
    const LockPalette palette = LockPalette::of(AppTheme::current());
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, palette.gradientTop);
    gradient.setColorAt(1, palette.gradientBottom);
    p.fillRect(rect(), gradient);
}
