/*
 * Paints a rounded icon button whose look follows one number, the tint, running from 0 (inactive)
 * to 1 (active). A change of state only starts an animation; its ticks move the tint and ask for a
 * repaint, and painting derives fill, border and icon colour from it.
 */
#include "conversation/ui/composer/format_toggle_button.h"

#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kSide = 36;
constexpr double kIconSize = 20;

// Linear per channel, alpha included: t 0 gives a, t 1 gives b, and channels of 0.2 and 0.6 meet
// at 0.4 for t 0.5.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

FormatToggleButton::FormatToggleButton(
    char16_t icon, const QString &tooltip, std::function<void()> action, bool active, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_action(std::move(action))
    , m_active(active)
    , m_tint(active ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_tint = value.toDouble();
        update();
    });
    // The pulse is detached, so the action starts without waiting for it.
    connect(this, &QAbstractButton::clicked, this, [this] {
        detach(hapticConfirm(), QStringLiteral("FormatToggleButton: pulse"));
        if (m_action)
            m_action();
    });
}

// An unchanged state returns early, so repeated calls do not restart a running fade. A reversal
// starts from the tint reached so far: switched off at 0.4, the button fades from 0.4 to 0 without
// a jump.
void FormatToggleButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_animation->stop();
    m_animation->setStartValue(m_tint);
    m_animation->setEndValue(active ? 1.0 : 0.0);
    m_animation->start();
}

QSize FormatToggleButton::sizeHint() const
{
    return { kSide, kSide };
}

void FormatToggleButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor fill = withOpacity(c.primary, 0.12 * m_tint);
    // Up to a tint of 0.5 the hover colour replaces the fill outright; above it only 30% is mixed
    // in, so an active button stays recognisable (alphas 0.12 and 0.08 give 0.108).
    if (m_hovered)
        fill = mix(fill, withOpacity(c.onSurface, 0.08), m_tint > 0.5 ? 0.3 : 1.0);
    p.setBrush(fill);
    p.setPen(m_tint > 0 ? QPen(withOpacity(c.primary, 0.6 * m_tint), 1) : Qt::NoPen);
    p.drawRoundedRect(box, 10, 10);
    paintIcon(p, box, m_icon, kIconSize, mix(c.onSurfaceVariant, c.primary, m_tint));
}

void FormatToggleButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormatToggleButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
