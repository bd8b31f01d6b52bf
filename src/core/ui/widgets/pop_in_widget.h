#pragma once

#include <QWidget>

class QEasingCurve;
class QPainter;

// A round picture that grows from nothing with an overshoot while it fades
// in. An animation moves it with setProgress(); the subclass paints through
// a painter that applyProgress() has prepared.
class PopInWidget : public QWidget
{
public:
    using QWidget::QWidget;

    void setProgress(double scale, double opacity);

    // Material's "ease out back": past the end and back, as the growth goes.
    static QEasingCurve overshootCurve();

protected:
    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }
    // At the current opacity, with the origin at the centre and the scale applied.
    void applyProgress(QPainter &painter) const;

private:
    double m_scale = 1.0;
    double m_opacity = 1.0;
};
