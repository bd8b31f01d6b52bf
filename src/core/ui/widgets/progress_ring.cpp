/*
 * Paints a turning arc whose angle and length follow m_phase. The looping animation writes that
 * phase, 0 to 1, and requests a repaint each time. Show and hide events start and stop it, so a
 * hidden ring requests no frames.
 */
#include "core/ui/widgets/progress_ring.h"

#include "core/ui/theme/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressRing::ProgressRing(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ProgressRing::sizeHint() const
{
    const int s = qCeil(m_size);
    return { s, s };
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = qMax(2.0, m_size / 10.0);
    // The pen straddles the arc's path, so the inset keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen pen(m_color.isValid() ? m_color : AppTheme::current().scheme().primary, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks while the whole ring turns.
    const double sweep = 40 + 230 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    // Two whole turns per loop, so phase 1 (-720 degrees) meets phase 0 without a jump. At phase
    // 0.5 the start is -360 and the sweep 270. drawArc() takes sixteenths of a degree, negative
    // being clockwise.
    const double start = -m_phase * 720;
    p.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
}

void ProgressRing::showEvent(QShowEvent *)
{
    m_animation->start();
}

void ProgressRing::hideEvent(QHideEvent *)
{
    m_animation->stop();
}
