/*
 * Gathers the placeholder shapes into one path and fills it with a single moving gradient, so the
 * highlight crosses circles and bars in step. A looping animation writes the phase and asks for a
 * repaint, and paintEvent turns that phase into the place of the band. The animation starts in
 * showEvent and stops in hideEvent, so a hidden list asks for no repaints.
 */
#include "home/ui/loading_list.h"

#include "core/ui/theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

LoadingList::LoadingList(QWidget *parent, int rows)
    : QWidget(parent)
    , m_rows(rows)
    , m_shimmer(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("loadingList"));
    m_shimmer->setStartValue(0.0);
    m_shimmer->setEndValue(1.0);
    m_shimmer->setDuration(kShimmerMs);
    // A loop count of -1 repeats until stop() is called.
    m_shimmer->setLoopCount(-1);
    connect(m_shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
}

void LoadingList::showEvent(QShowEvent *event)
{
    m_shimmer->start();
    QWidget::showEvent(event);
}

void LoadingList::hideEvent(QHideEvent *event)
{
    m_shimmer->stop();
    QWidget::hideEvent(event);
}

void LoadingList::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shapes;
    for (int row = 0; row < m_rows; ++row) {
        const double top = 8 + row * kRowHeight;
        if (top > height())
            break;
        const double middle = top + kRowHeight / 2.0;
        shapes.addEllipse(QRectF(16, middle - 26, 52, 52));
        const double left = 16 + 52 + 14;
        // The floor keeps the bars drawable in a narrow widget: at width 100 the room left is 100
        // - 82 - 16 = 2, which becomes 40.
        const double full = std::max(40.0, width() - left - 16);
        shapes.addRoundedRect(QRectF(left, middle - 16, full * 0.45, 12), 6, 6);
        shapes.addRoundedRect(QRectF(left, middle + 4, full, 12), 6, 6);
    }
    const QColor base = withOpacity(c.onSurface, 0.08);
    const QColor shine = withOpacity(c.onSurface, 0.16);
    // A band of light sweeps from left to right across every placeholder.
    const double span = width() * 1.6;
    // At width 100 the centre runs from -60 to 100 and the band reaches 30 to either side, so a
    // cycle starts with it wholly off the left edge.
    const double x = -width() * 0.6 + span * m_phase;
    QLinearGradient gradient(QPointF(x - width() * 0.3, 0), QPointF(x + width() * 0.3, 0));
    gradient.setColorAt(0, base);
    gradient.setColorAt(0.5, shine);
    gradient.setColorAt(1, base);
    p.fillPath(shapes, gradient);
}
