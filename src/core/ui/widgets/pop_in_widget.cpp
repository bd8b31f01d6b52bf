/*
 * Keeps a scale and an opacity for an animation to set, and prepares a painter with them.
 */
#include "core/ui/widgets/pop_in_widget.h"

#include <QEasingCurve>
#include <QPainter>

void PopInWidget::setProgress(double scale, double opacity)
{
    m_scale = scale;
    m_opacity = opacity;
    update();
}

QEasingCurve PopInWidget::overshootCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The second control point lies above 1, which carries the curve past its end value.
    curve.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1.0, 1.0));
    return curve;
}

void PopInWidget::applyProgress(QPainter &painter) const
{
    painter.setOpacity(m_opacity);
    // Moving before scaling keeps the centre fixed.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(m_scale, m_scale);
}
