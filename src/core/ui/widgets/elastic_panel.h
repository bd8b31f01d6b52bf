#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QGraphicsEffect;

class QTimer;

// Wraps a child that stretches with a value (a drag distance, a scroll
// overshoot): a spring carries the current value towards clamp(value, -40,
// 40) / 200, and the child is drawn narrower and taller by it, about its
// centre. At the limits it is 92 % wide and 120 % tall.
class ElasticPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMass = 1.0;
    static constexpr double kStiffness = 180.0;
    static constexpr double kDamping = 12.0;

    explicit ElasticPanel(QWidget *child, double value = 0, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double value() const { return m_value; }
    void setValue(double value);

    double currentValue() const { return m_current; }
    bool isSettling() const;
    double scaleX() const;
    double scaleY() const;

    // Where the spring is t seconds after starting at `from` at rest.
    static double springPosition(double from, double to, double t);
    static double springVelocity(double from, double to, double t);

private:
    void tick();

    QWidget *m_child;
    QPointer<QGraphicsEffect> m_effect;
    double m_value = 0;
    double m_current = 0;
    double m_from = 0;
    double m_target = 0;
    QElapsedTimer m_clock;
    QTimer *m_timer;
};
