/*
 * Animates a child's stretch with a damped spring. setValue() turns a value into a target and
 * starts a 16 ms timer; each tick computes the position from the time elapsed, not from the
 * previous step, so late ticks do not change the curve. The resulting scales go to a graphics
 * effect on the child, which alters only the drawing and leaves the layout as it is. Once settled,
 * the timer stops.
 */
#include "core/ui/widgets/elastic_panel.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Draws its widget scaled about the widget's centre. At rest it is off: a
// widget drawn through an effect repaints whole on every update of any of
// its children (a list's every scrolled frame).
class StretchEffect : public QGraphicsEffect
{
public:
    explicit StretchEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
        setEnabled(false);
    }

    void setScale(double sx, double sy)
    {
        m_sx = sx;
        m_sy = sy;
        setEnabled(sx != 1.0 || sy != 1.0);
        updateBoundingRect();
        update();
    }

    // Grows with a scale above 1 so that the stretched drawing is not cut off, and never shrinks
    // below the source.
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const QPointF c = rect.center();
        const double w = rect.width() * qMax(1.0, m_sx), h = rect.height() * qMax(1.0, m_sy);
        return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_sx == 1.0 && m_sy == 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF c = source.center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the centre to the origin, scaling and moving back keeps the centre in place.
        painter->translate(c);
        painter->scale(m_sx, m_sy);
        painter->translate(-c);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_sx = 1.0;
    double m_sy = 1.0;
};

constexpr double kTolerance = 1e-3;

double zeta()
{
    return ElasticPanel::kDamping / (2.0 * std::sqrt(ElasticPanel::kMass * ElasticPanel::kStiffness));
}
double omega()
{
    return std::sqrt(ElasticPanel::kStiffness / ElasticPanel::kMass);
}

} // namespace

double ElasticPanel::springPosition(double from, double to, double t)
{
    // Underdamped (zeta about 0.45), starting at rest.
    const double z = zeta(), w = omega(), wd = w * std::sqrt(1.0 - z * z);
    const double a = from - to;
    // Chosen so that the velocity at t = 0 is zero. With the panel's constants z * w is 6 and wd
    // is 12, so b is half of a.
    const double b = z * w * a / wd;
    return to + std::exp(-z * w * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
}

double ElasticPanel::springVelocity(double from, double to, double t)
{
    const double z = zeta(), w = omega(), wd = w * std::sqrt(1.0 - z * z);
    const double a = from - to;
    // d/dt of the position above; the cosine terms cancel for a start at rest.
    return -std::exp(-z * w * t) * a * (w * w / wd) * std::sin(wd * t);
}

ElasticPanel::ElasticPanel(QWidget *child, double value, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_timer(new QTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_effect = new StretchEffect(child);
    child->setGraphicsEffect(m_effect);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, &ElasticPanel::tick);
    setValue(value);
}

void ElasticPanel::setValue(double value)
{
    // A repeated value must not restart the clock while the spring is moving, or it would never
    // settle.
    if (value == m_value && (m_timer->isActive() || m_current == m_target))
        return;
    m_value = value;
    // A new target starts from the place reached, but at rest: the speed of an interrupted motion
    // is dropped.
    m_from = m_current;
    // For example, -20 gives -0.1, drawn 96 % wide and 110 % tall; the sign is lost in scaleX()
    // and scaleY().
    m_target = std::clamp(value, -40.0, 40.0) / 200.0;
    m_clock.start();
    m_timer->start();
}

bool ElasticPanel::isSettling() const
{
    return m_timer->isActive();
}

double ElasticPanel::scaleX() const
{
    return 1.0 - 0.4 * std::abs(m_current);
}

double ElasticPanel::scaleY() const
{
    return 1.0 + std::abs(m_current);
}

void ElasticPanel::tick()
{
    const double t = m_clock.elapsed() / 1000.0;
    m_current = springPosition(m_from, m_target, t);
    // Speed counts too, since the spring swings through its target. Landing exactly on a target of
    // 0 makes both scales 1.0, which switches the effect off.
    if (std::abs(m_current - m_target) < kTolerance
        && std::abs(springVelocity(m_from, m_target, t)) < kTolerance) {
        m_current = m_target;
        m_timer->stop();
    }
    // The pointer is null once the effect has been destroyed, and the cast then skips the drawing.
    if (auto *effect = dynamic_cast<StretchEffect *>(m_effect.data()))
        effect->setScale(scaleX(), scaleY());
}
