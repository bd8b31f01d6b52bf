/*
 * Turns mouse input on a narrow strip into width changes and animates the strip's bar. Enter and
 * leave go through setHovered(), which stores the flag in m_view and animates m_barWidth. Press,
 * move and release keep the drag state here, while m_view.dragUpdate() decides whether a step is
 * applied.
 */
#include "core/ui/widgets/panel_resize_handle.h"

#include "core/ui/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

PanelResizeHandle::PanelResizeHandle(bool isLeft, AppSettingsProvider &settings, QWidget *parent)
    : QWidget(parent)
    , m_view(isLeft, settings)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(isLeft ? QStringLiteral("leftResizeHandle") : QStringLiteral("rightResizeHandle"));
    setCursor(Qt::SplitHCursor);
    setFixedWidth(8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_animation->setDuration(180);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_barWidth = v.toDouble();
        update();
    });
}

QSize PanelResizeHandle::sizeHint() const
{
    return { 8, 100 };
}

void PanelResizeHandle::setHovered(bool hovered)
{
    // An unchanged state returns early, so the animation is not restarted.
    if (m_view.hovered() == hovered)
        return;
    m_view.setHovered(hovered);
    m_animation->stop();
    // Begins at the width now shown, so a quick leave shrinks the bar from where it got to. The
    // colour does not fade: it switches with the flag.
    m_animation->setStartValue(m_barWidth);
    m_animation->setEndValue(hovered ? 3.0 : 1.0);
    m_animation->start();
    update();
}

void PanelResizeHandle::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void PanelResizeHandle::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void PanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global coordinates measure the pointer's own travel, even when the resize moves the strip
    // under it.
    m_lastX = event->globalPosition().x();
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const double x = event->globalPosition().x();
    const double dx = x - m_lastX;
    // Stored for every move, including steps the view drops, so each dx covers just the last
    // movement.
    m_lastX = x;
    if (dx != 0)
        m_view.dragUpdate(dx);
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void PanelResizeHandle::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_view.hovered() ? c.primary : withOpacity(c.outlineVariant, 0.3));
    // Centred in the strip: a 3 px bar starts at 2.5, a 1 px bar at 3.5.
    const QRectF bar((width() - m_barWidth) / 2.0, 0, m_barWidth, height());
    p.drawRoundedRect(bar, 2, 2);
}
