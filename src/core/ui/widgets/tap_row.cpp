/*
 * Keeps a hover flag, repainting whenever the pointer enters or leaves, and turns a left release
 * inside the widget into one call of the stored callback.
 */
#include "core/ui/widgets/tap_row.h"

#include <QMouseEvent>

TapRow::TapRow(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void TapRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, so its position can lie outside; an
    // empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
