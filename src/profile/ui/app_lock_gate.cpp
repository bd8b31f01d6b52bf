/*
 * Keeps a guarded child widget hidden and disabled behind a lock screen, and hands the space over
 * to it once the view model reports an unlock. Each change in the view model queues a build, which
 * throws the old lock widgets away and lays out either the unlock face or the PIN pad. The
 * animations and the values they drive belong to the gate, so freshly built widgets pick up a
 * motion where the last ones left it. Clicks and key presses go to the view model, whose change
 * signal leads back to the next build. The shared lock state is locked in the constructor, and
 * unlocked or abandoned when the gate is done.
 */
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
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <cmath>

namespace {

constexpr int kBadgeInMs = 400;
constexpr int kIconInMs = 500;
constexpr int kDotGrowMs = 150;
constexpr int kLockoutSwitchMs = 250;
constexpr int kPulseMs = 1200;
constexpr qreal kBadgeSlide = 12;
constexpr qreal kBadgeBlur = 8;
constexpr qreal kEmptyDot = 12;
constexpr qreal kFilledDot = 16;

// Used for the gate itself and for the copy behind the badge, so both show the same colours at the
// same place. The area has to be the gate's whole rectangle: the gradient runs from its top to its
// bottom, and a smaller area would squeeze it. The plain fill goes first because the gradient is
// blended over it.
void paintLockBackground(QPainter &p, const QRect &area, const LockPalette &palette)
{
    p.fillRect(area, palette.background);
    QLinearGradient gradient(0, area.top(), 0, area.bottom());
    gradient.setColorAt(0, palette.gradientTop);
    gradient.setColorAt(1, palette.gradientBottom);
    p.fillRect(area, gradient);
}

// The small pill over the top: what lies behind it, blurred, under the badge
// fill; it fades in while sliding down into place.
class LockBadge : public QWidget
{
public:
    // The progress is kept as a reference to a value that must outlive the badge; here it is the
    // gate's own member. The animation changes that value and then calls update(), and the badge
    // needs no setter.
    LockBadge(const QString &text, const LockPalette &palette, const qreal &progress, QWidget *gate,
        QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_palette(palette)
        , m_progress(progress)
        , m_gate(gate)
    {
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        setFont(f);
        const QFontMetrics metrics(f);
        m_pill = QSizeF(metrics.horizontalAdvance(m_text) + 28, metrics.height() + 12);
        // The widget is taller than the pill by the slide distance, so the pill stays inside it at
        // every step. At progress 0 the pill starts 12 pixels down and touches the bottom edge; at
        // 1 it sits at the top with 12 pixels free below.
        setFixedSize(qCeil(m_pill.width()), qCeil(m_pill.height() + kBadgeSlide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_progress);
        const QRectF pill(QPointF(0, kBadgeSlide * (1 - m_progress)), m_pill);
        QPainterPath shape;
        // The half-pixel inset keeps the one-pixel outline inside the pill's box, and a radius of
        // half the height makes both ends round.
        shape.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
        p.save();
        p.setClipPath(shape);
        p.drawImage(pill.topLeft(), backdrop());
        p.fillPath(shape, m_palette.badgeFill);
        // The clip is lifted before the outline is drawn; otherwise the outer half of its stroke
        // would be cut off along the shape.
        p.restore();
        p.setPen(QPen(m_palette.softAccent, 1));
        p.drawPath(shape);
        p.setPen(m_palette.accent);
        p.drawText(pill, Qt::AlignCenter, m_text);
    }

private:
    // The gate's background under the pill, blurred; drawn with a margin so
    // that the blur does not fade out at the pill's edges.
    QImage backdrop() const
    {
        // With a blur radius of 8 the margin is 16 pixels on each side, so the blur has real
        // background to draw from beyond the pill's edge.
        const int margin = qCeil(kBadgeBlur * 2);
        const QSize size = m_pill.toSize() + QSize(2 * margin, 2 * margin);
        QImage behind(size, QImage::Format_ARGB32_Premultiplied);
        {
            // The inner scope ends this painter before the image is turned into a pixmap, as the
            // painting must be finished by then.
            QPainter p(&behind);
            const QPoint at = m_gate ? mapTo(m_gate, QPoint(0, 0)) : QPoint();
            // Moves the gate's coordinates so that the badge's top left corner lands at the
            // margin. For a badge at (100, 40) the shift is (-84, -24), and the gate's point (100,
            // 40) is painted at (16, 16).
            p.translate(-at + QPoint(margin, margin));
            paintLockBackground(p, m_gate ? m_gate->rect() : rect(), m_palette);
        }
        // Graphics effects work on scene items and widgets, not on a bare image, so a throwaway
        // scene with a single pixmap item does the blurring. The item takes ownership of the
        // effect and the scene that of the item, so both go when the scene does.
        QGraphicsScene scene;
        auto *item = scene.addPixmap(QPixmap::fromImage(behind));
        auto *blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(kBadgeBlur);
        item->setGraphicsEffect(blur);
        QImage blurred(m_pill.toSize(), QImage::Format_ARGB32_Premultiplied);
        blurred.fill(Qt::transparent);
        QPainter p(&blurred);
        // Takes only the part inside the margin, at its own size, so the result fits the pill
        // exactly.
        scene.render(&p, QRectF(QPointF(), m_pill), QRectF(QPointF(margin, margin), m_pill));
        return blurred;
    }

    QString m_text;
    LockPalette m_palette;
    // A reference, not a copy: it follows the gate's animation from one paint to the next.
    const qreal &m_progress;
    QPointer<QWidget> m_gate;
    QSizeF m_pill;
};

// The large icon of the biometric face in its soft-accent circle, scaled
// from its centre.
class LockIcon : public QWidget
{
public:
    LockIcon(const LockPalette &palette, const qreal &scale, QWidget *parent)
        : QWidget(parent)
        , m_palette(palette)
        , m_scale(scale)
    {
        setObjectName(QStringLiteral("lockIcon"));
        setFixedSize(112, 112);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin is moved to the middle before scaling, so the circle and its glyph grow from
        // the centre and not from the top left corner. The box is then laid out around that
        // origin, from -56 to 56 both ways.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
        QColor fill = m_palette.softAccent;
        fill.setAlphaF(fill.alphaF() * 0.35);
        p.setPen(QPen(m_palette.softAccent, 1.5));
        p.setBrush(fill);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        paintIcon(p, box, MaterialIcons::verifiedUser, 56, m_palette.accent);
    }

private:
    LockPalette m_palette;
    const qreal &m_scale;
};

// A round key of the pad: a digit, or an icon.
class PadKey : public QAbstractButton
{
public:
    // For a digit the label is drawn and the icon is ignored (the pad passes 0); for the other
    // keys the icon is drawn and the label stays empty.
    PadKey(const QString &label, char16_t icon, const LockPalette &palette, bool digit, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_palette(palette)
        , m_digit(digit)
    {
        setText(label);
        setFixedSize(72, 72);
        // A click must not take the focus from the gate, or the digits typed on the keyboard would
        // no longer reach its keyPressEvent.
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
        // Only the icon keys are dimmed while disabled; the digits keep their look during a
        // lockout although they do not react.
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

// How far, in pixels, a wrong PIN's shake moves the dots and the lock.
constexpr int kShakeReach = 10;

// The four dots of the PIN: filled up to the length typed, red while the
// last PIN was wrong; shifted sideways while they shake.
class PinDots : public QWidget
{
public:
    // Holds references to the view model and to the gate's array of sizes, so both must outlive
    // the dots. Each paint reads the PIN length and the error anew, and an update() is enough to
    // show a change.
    PinDots(const AppLockGateView &view, const LockPalette &palette, const std::array<qreal, 4> &sizes,
        QWidget *parent)
        : QWidget(parent)
        , m_view(view)
        , m_palette(palette)
        , m_sizes(sizes)
    {
        setObjectName(QStringLiteral("pinDots"));
        // Four dots of up to 16 pixels with gaps of 20 take 124 pixels, and 40 more leave 20 on
        // either side. A shake of up to 10 pixels plus the glow's 4 fits in there without being
        // cut off.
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
            const qreal size = m_sizes[i];
            // Each dot has a slot of 36 pixels, its 16 and the gap of 20, with its centre 8 pixels
            // in. At rest the left edge is at 20, so the centres lie at 28, 64, 100 and 136. They
            // do not depend on the current size, so a growing dot stays in place.
            const QPointF centre(left + i * 36 + 8, height() / 2.0);
            const QRectF dot(centre.x() - size / 2, centre.y() - size / 2, size, size);
            const QColor colour = m_view.pinError() ? LockPalette::error() : m_palette.accent;
            // During an error all dots are drawn solid, whatever the length typed, so that the
            // whole row turns red.
            if (filled || m_view.pinError()) {
                p.setPen(Qt::NoPen);
                QColor glow = colour;
                glow.setAlphaF(0.25);
                p.setBrush(glow);
                p.drawEllipse(dot.adjusted(-4, -4, 4, 4));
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
    const std::array<qreal, 4> &m_sizes;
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
    // Sizes and targets start equal, so the first build finds nothing to animate for an empty PIN.
    m_dotSize.fill(kEmptyDot);
    m_dotTarget.fill(kEmptyDot);
    m_badgeIn = makeAnimation("badgeIn", kBadgeInMs, QEasingCurve::OutCubic, [this](qreal v) {
        m_badgeProgress = v;
        if (m_badge)
            m_badge->update();
    });
    // This curve runs a little past its end value before settling, which gives the icon a slight
    // bounce.
    m_iconIn = makeAnimation("iconIn", kIconInMs, QEasingCurve::OutBack, [this](qreal v) {
        m_iconScale = v;
        if (m_lockIcon)
            m_lockIcon->update();
    });
    for (int i = 0; i < AppLockGateView::kPinLength; ++i) {
        // The temporary byte array lives until the end of this statement, and makeAnimation copies
        // the name into the object name before it returns, so the pointer is not used after that.
        m_dotGrowth[i] = makeAnimation(QStringLiteral("dotGrowth%1").arg(i).toLatin1().constData(),
            kDotGrowMs, QEasingCurve::OutCubic, [this, i](qreal v) {
                m_dotSize[i] = v;
                if (m_dots)
                    m_dots->update();
            });
    }
    m_lockoutIn = makeAnimation("lockoutSwitch", kLockoutSwitchMs, QEasingCurve::InOutQuad, [this](qreal v) {
        m_lockoutOpacity = v;
        if (!m_lockoutPill)
            return;
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_lockoutPill->graphicsEffect())) {
            effect->setOpacity(v);
            // At full opacity the effect is switched off and the pill is painted directly, without
            // the detour through an offscreen pixmap.
            effect->setEnabled(v < 1);
        }
    });
    // Once faded out, the line leaves the layout.
    connect(m_lockoutIn, &QVariantAnimation::finished, this, [this] {
        // A finished fade-in also gets here, but with the opacity at 1, and then there is nothing
        // to remove.
        if (m_lockoutOpacity <= 0)
            queueBuild();
    });
    m_pulse = makeAnimation("timerPulse", kPulseMs, QEasingCurve::InOutSine, [this](qreal v) {
        if (!m_timerIcon)
            return;
        QColor colour = LockPalette::error();
        colour.setAlphaF(v);
        m_timerIcon->setColor(colour);
    });
    m_pulse->setStartValue(1.0);
    // The icon fades from 1 to 0.35 at the half and back to 1, so the loop joins without a jump.
    // It repeats until it is stopped.
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setEndValue(1.0);
    m_pulse->setLoopCount(-1);
    setObjectName(QString(AppLockGateRoute::name));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        // The gate takes ownership of the child here, and the child is deleted with it if the lock
        // is never opened.
        m_child->setParent(this);
        m_child->setEnabled(false);
        m_child->hide();
    }
    context.service<AppLockState>().lock();
    // Connected before init(), which starts the loading of the PIN, so that no change or message
    // from it is missed.
    connect(m_view, &AppLockGateView::changed, this, &AppLockGate::queueBuild);
    connect(m_view, &AppLockGateView::snack, this,
        [this](const QString &message) { showSnack(this, message, LockPalette::error()); });
    m_view->init();
    // The first view is built directly and not queued, so the gate already has its contents when
    // the constructor returns.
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
    // Several changes in one turn of the event loop lead to a single build, which reads the latest
    // state. The gate is the context of the queued call, so the call is dropped if the gate is
    // destroyed first.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { build(); }, Qt::QueuedConnection);
}

void AppLockGate::build()
{
    // Cleared before anything else, so that a change made while building queues another build
    // instead of being lost.
    m_buildQueued = false;
    if (m_view->unlocked()) {
        showChild();
        return;
    }
    // Has to be read before the old view is deleted, since that clears the guarded pointer to the
    // dots. It tells an error already on screen from a new one.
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

    const bool pinPad = m_view->showPinPad();
    // An empty optional differs from both true and false, so the entrance motions also run on the
    // first build. Later builds of the same face, such as one for each digit, leave them alone.
    const bool newFace = m_builtFace != pinPad;
    m_builtFace = pinPad;
    if (newFace)
        run(m_badgeIn, 0, 1);
    auto *badge = new LockBadge(
        QStringLiteral("ZERO-KNOWLEDGE ENCRYPTED STORAGE"), palette, m_badgeProgress, this, m_lockView);
    badge->setObjectName(QStringLiteral("badge"));
    m_badge = badge;
    column->addWidget(badge, 0, Qt::AlignHCenter);

    if (!pinPad) {
        if (newFace)
            run(m_iconIn, 0, 1);
        auto *icon = new LockIcon(palette, m_iconScale, m_lockView);
        m_lockIcon = icon;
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
        // With no dots on this face, an error shown by the next PIN pad counts as new and shakes
        // again.
        m_dots = nullptr;
        return;
    }

    // The icon sits in a box wider than itself, placed by hand, so that its
    // shake moves it sideways without the column laying it out again.
    auto *headerBox = new QWidget(m_lockView);
    auto *header = new IconLabel(MaterialIcons::lock, 40, headerBox);
    header->setObjectName(QStringLiteral("headerIcon"));
    header->setColor(m_view->pinError() ? LockPalette::error() : palette.accent);
    // No layout manages the icon, so it has to be given its size by hand before the box is
    // measured from it. The box has 10 pixels spare on each side, and at rest the icon sits at x =
    // 10.
    header->resize(header->sizeHint());
    headerBox->setFixedSize(header->width() + 2 * kShakeReach, header->height());
    header->move(kShakeReach, 0);
    m_headerIcon = header;
    column->addWidget(headerBox, 0, Qt::AlignHCenter);
    QLabel *title
        = textLabel(locale.translate(QStringLiteral("enter_pin")), 22, true, palette.text, m_lockView);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto *dots = new PinDots(*m_view, palette, m_dotSize, m_lockView);
    m_dots = dots;
    animateDots();
    column->addWidget(dots, 0, Qt::AlignHCenter);
    // Builds that happen while the same error is still on show do not start the shake over.
    if (m_view->pinError() && !wasError)
        shake();
    m_shownError = m_view->pinError();

    addLockoutLine(column);

    // Here sign-out takes the place of the keypad, and the build ends without one. The
    // keyPressEvent makes the same check and ignores digits then.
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
    // Three keys of 72 pixels and two gaps of 12 need 240, so 280 leaves some room around them.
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
    // This only goes back to the unlock face; the verification itself starts from the button
    // there.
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

QVariantAnimation *AppLockGate::makeAnimation(
    const char *name, int durationMs, QEasingCurve curve, std::function<void(qreal)> apply)
{
    auto *animation = new QVariantAnimation(this);
    animation->setObjectName(QLatin1String(name));
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [apply = std::move(apply)](const QVariant &value) { apply(value.toReal()); });
    return animation;
}

void AppLockGate::run(QVariantAnimation *animation, qreal from, qreal to)
{
    // Starting an animation that is already running has no effect, so it is stopped first to make
    // it begin at the new start value.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void AppLockGate::animateDots()
{
    for (int i = 0; i < AppLockGateView::kPinLength; ++i) {
        const qreal target = i < m_view->enteredPin().size() ? kFilledDot : kEmptyDot;
        // Compares with the last target and not with the current size, so a build in the middle of
        // a growth does not restart it. After the first digit only dot 0 gets a new target, 16
        // instead of 12. If the PIN is cleared when that dot has reached 14, it shrinks from 14.
        if (m_dotTarget[i] == target)
            continue;
        m_dotTarget[i] = target;
        run(m_dotGrowth[i], m_dotSize[i], target);
    }
}

// Runs on each build of the PIN pad. A change of the lockout starts a fade from the current
// opacity, so a fade turned round halfway does not jump. The pill is built during the lockout and
// while it fades out; the finished fade queues a build that ends at the early return below.
void AppLockGate::addLockoutLine(QVBoxLayout *column)
{
    const bool lockedOut = m_view->lockedOut();
    if (lockedOut != m_lockoutWasShown)
        run(m_lockoutIn, m_lockoutOpacity, lockedOut ? 1 : 0);
    m_lockoutWasShown = lockedOut;
    if (lockedOut)
        m_lockoutText = QStringLiteral("Повторите через: %1 сек.").arg(m_view->lockoutSecondsLeft());
    if (!lockedOut && m_lockoutOpacity <= 0) {
        m_pulse->stop();
        return;
    }
    auto *pill = new QWidget(m_lockView);
    pill->setObjectName(QStringLiteral("lockoutPill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    QColor fill = LockPalette::error();
    fill.setAlphaF(0.12);
    // The rule names the pill by its object name, so the border and background are not passed on
    // to the icon and the text inside it.
    pill->setStyleSheet(
        QStringLiteral("#lockoutPill { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(fill.name(QColor::HexArgb), LockPalette::error().name()));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    auto *timer = new IconLabel(MaterialIcons::timer, 16, pill);
    timer->setObjectName(QStringLiteral("timerIcon"));
    timer->setColor(LockPalette::error());
    m_timerIcon = timer;
    row->addWidget(timer);
    QLabel *text = textLabel(m_lockoutText, 14, true, LockPalette::error(), pill);
    // Only the live countdown is the lockout line; a fading one is its echo.
    text->setObjectName(lockedOut ? QStringLiteral("lockoutLine") : QStringLiteral("lockoutLineLeaving"));
    row->addWidget(text);
    auto *effect = new QGraphicsOpacityEffect(pill);
    // A pill built in the middle of a fade starts at the opacity reached so far; the animation
    // then finds it through m_lockoutPill.
    effect->setOpacity(m_lockoutOpacity);
    effect->setEnabled(m_lockoutOpacity < 1);
    pill->setGraphicsEffect(effect);
    m_lockoutPill = pill;
    column->addWidget(pill, 0, Qt::AlignHCenter);
    // The countdown rebuilds the line at every tick, so a pulse already running is left to go on
    // with the new icon.
    if (m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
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
    // The animation is reused, so the old handler is removed first; otherwise every wrong PIN
    // would add one more.
    disconnect(m_shake, nullptr, this, nullptr);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
        // Three full swings that die out towards the end. At t = 1/12 the sine is 1 and the offset
        // 10 * 11/12, about 9.2 pixels, which puts the icon at x = 19; at t = 1 the offset is 0
        // and everything is back at rest.
        const qreal offset = std::sin(t.toDouble() * 6 * M_PI) * kShakeReach * (1 - t.toDouble());
        // The cast holds because m_dots is only ever set to a PinDots or to null.
        if (auto *dots = static_cast<PinDots *>(m_dots.data()))
            dots->setOffset(offset);
        if (m_headerIcon)
            m_headerIcon->move(kShakeReach + qRound(offset), 0);
    });
    m_shake->start();
}

void AppLockGate::showChild()
{
    // Further builds after the unlock end here, so the child is placed and the shared lock opened
    // just once.
    if (m_childShown)
        return;
    m_childShown = true;
    m_pulse->stop();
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
    // Without a navigator around the gate, the sign-out still takes place but no other screen is
    // opened.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(m_context.screens().create<LoginRoute>());
}

void AppLockGate::keyPressEvent(QKeyEvent *event)
{
    // Keys count only while the keypad is on show. A lockout is not checked here, as enterDigit
    // and deleteDigit refuse the input themselves.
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
    // The gate needs the focus for typed digits to arrive at keyPressEvent.
    if (!m_view->unlocked())
        setFocus();
}

void AppLockGate::paintEvent(QPaintEvent *)
{
    // Once unlocked, the child fills the gate and the lock's background is no longer drawn.
    if (m_view->unlocked())
        return;
    QPainter p(this);
    paintLockBackground(p, rect(), LockPalette::of(AppTheme::current()));
}
