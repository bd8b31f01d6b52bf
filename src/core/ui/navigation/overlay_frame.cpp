/*
 * Draws the rounded surface behind a dialog or sheet and turns drags on the handle strip into
 * vertical distances. A press in the strip stores the start, moves report the distance from it,
 * and the release reports once more and ends the drag. Without a move handler no drag begins.
 */
#include "core/ui/navigation/overlay_frame.h"

#include "core/ui/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

OverlayFrame::OverlayFrame(QWidget *content, bool sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    auto *layout = new QVBoxLayout(this);
    if (sheet)
        layout->setContentsMargins(16, kHandleStripHeight, 16, 16);
    else
        layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
}

void OverlayFrame::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath path;
    const double r = 28;
    if (m_sheet) {
        // Rounded at the top only: the sheet rests on the window's bottom edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        p.setBrush(c.surfaceContainerLow);
        p.drawPath(path);
        p.setBrush(withOpacity(c.onSurfaceVariant, 0.4));
        // For a width of 400 the handle spans x 184 to 216 and y 16 to 20, the middle of the
        // strip.
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 16, 32, 4), 2, 2);
    } else {
        path.addRoundedRect(QRectF(rect()), r, r);
        p.setBrush(c.surfaceContainerHigh);
        p.drawPath(path);
    }
}

void OverlayFrame::setDragHandler(std::function<void()> started, std::function<void(int dy)> moved)
{
    m_dragStarted = std::move(started);
    m_dragMoved = std::move(moved);
}

void OverlayFrame::mousePressEvent(QMouseEvent *event)
{
    // Presses below the strip are the content's own; those that reach the
    // frame there must not start a drag.
    if (m_dragMoved && event->button() == Qt::LeftButton && event->position().y() < kHandleStripHeight) {
        // Global, so the distance stays right when the handler moves or resizes the frame.
        m_dragFrom = int(event->globalPosition().y());
        if (m_dragStarted)
            m_dragStarted();
    }
    event->accept();
}

void OverlayFrame::mouseMoveEvent(QMouseEvent *event)
{
    // A press at 500 with the pointer now at 460 reports -40.
    if (m_dragFrom && m_dragMoved)
        m_dragMoved(int(event->globalPosition().y()) - *m_dragFrom);
    event->accept();
}

void OverlayFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragFrom && m_dragMoved)
        m_dragMoved(int(event->globalPosition().y()) - *m_dragFrom);
    m_dragFrom.reset();
    event->accept();
}
