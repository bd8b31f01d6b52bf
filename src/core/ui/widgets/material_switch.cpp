/*
 * Draws a switch from a single number, m_position, that runs between 0 and 1. A change of the
 * checked state, by code or by click, reaches animateTo(), which either jumps or starts the
 * animation; its valueChanged handler moves m_position and repaints. paintEvent() derives the
 * colours, the thumb size and the thumb place from that number, so they stay in step.
 */
#include "core/ui/widgets/material_switch.h"

#include "core/ui/theme/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

MaterialSwitch::MaterialSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
}

QSize MaterialSwitch::sizeHint() const
{
    return { 52, 32 };
}

void MaterialSwitch::animateTo(bool on)
{
    // Stopped first, or a running animation would overwrite a position set directly below.
    m_animation->stop();
    // A hidden switch jumps, so one that is set up before it is shown appears in its final state.
    if (!isVisible()) {
        m_position = on ? 1.0 : 0.0;
        update();
        return;
    }
    // Starting from the present position lets a toggle in mid-slide turn back without a jump.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void MaterialSwitch::checkStateSet()
{
    animateTo(isChecked());
}

// Qt does not call checkStateSet() for a change made inside nextCheckState(), so a click has to
// start the animation here.
void MaterialSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    animateTo(isChecked());
}

void MaterialSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    const double t = m_position;
    auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
            a.greenF() + (b.greenF() - a.greenF()) * t, a.blueF() + (b.blueF() - a.blueF()) * t,
            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0);
    const QColor trackColor = mix(c.surfaceContainerHighest, c.primary);
    const QColor borderColor = mix(c.outline, c.primary);
    p.setPen(QPen(borderColor, 2));
    p.setBrush(trackColor);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);

    // The thumb is 16 wide when off, 24 when on and 28 while pressed. Its centre goes from 16 to
    // 36, which leaves 16 to the track's end on both sides.
    const double thumb = (isDown() ? 28.0 : 16.0 + 8.0 * t);
    const double cx = track.left() + 16 + 20 * t;
    const QPointF centre(cx, track.center().y());
    if (m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t > 0.5 ? c.primary : c.onSurface, 0.08));
        p.drawEllipse(centre, 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mix(c.outline, c.onPrimary));
    p.drawEllipse(centre, thumb / 2, thumb / 2);
    // Disabled is shown by a half-opaque surface colour over the finished drawing, so this has to
    // come last.
    if (!isEnabled())
        p.fillRect(rect(), withOpacity(c.surface, 0.5));
}

void MaterialSwitch::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MaterialSwitch::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
