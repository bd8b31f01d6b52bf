/*
 * Dims the host and holds one overlay above it, either a sheet sliding up from the bottom edge or
 * a centred dialog. Opening fits the barrier to its parent, takes the focus and starts an
 * animation whose progress drives both the dimming and the sheet's position. Resizes, drags and
 * animation steps all go through one layout routine. Presses, keys and Tab are held here so that
 * they do not reach what lies below, and dismissal is handed to the navigator.
 */
#include "core/ui/navigation/modal_barrier.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/overlay_frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ModalBarrier::ModalBarrier(
    Navigator *navigator, QWidget *content, bool sheet, bool dismissible, QWidget *host, bool fullHeight)
    : QWidget(host)
    , m_navigator(navigator)
    , m_content(content)
    , m_sheet(sheet)
    , m_dismissible(dismissible)
    , m_fullHeight(sheet && fullHeight)
{
    setObjectName(sheet ? QStringLiteral("bottomSheetBarrier") : QStringLiteral("dialogBarrier"));
    setFocusPolicy(Qt::StrongFocus);
    m_frame = new OverlayFrame(content, sheet, this);
    if (m_fullHeight) {
        m_frame->setDragHandler([this] { m_dragStartFraction = m_fraction; },
            [this](int dy) {
                // Dragging up gives a negative dy and a taller sheet: from 0.5 at height 800, a dy
                // of -80 asks for 0.6, before clamping.
                if (height() > 0)
                    setSheetFraction(m_dragStartFraction - double(dy) / height());
            });
    }
    // A child, so that what waits for the window's animations finds it;
    // the member goes before the widget deletes its children.
    m_animation.setParent(this);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(sheet ? 250 : 150);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        layoutFrame();
        update();
    });
}

void ModalBarrier::open()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    layoutFrame();
    setFocus(Qt::OtherFocusReason);
    // The barrier is not in its own chain, so this moves the focus to the first focusable child;
    // with none, the barrier keeps it and still receives Escape.
    focusNextPrevChild(true);
    m_animation.start();
}

void ModalBarrier::setSheetFraction(double fraction)
{
    m_fraction = qBound(kSheetMinFraction, fraction, kSheetMaxFraction);
    layoutFrame();
}

void ModalBarrier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * 0.32 * m_progress)));
}

void ModalBarrier::resizeEvent(QResizeEvent *)
{
    layoutFrame();
}

void ModalBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Presses that the frame's widgets ignore arrive here too, so the position tells whether the
    // press was outside.
    if (m_dismissible && !m_frame->geometry().contains(event->position().toPoint()))
        m_navigator->closeOverlay(m_content);
}

void ModalBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible) {
        m_navigator->closeOverlay(m_content);
        return;
    }
    event->accept();
}

bool ModalBarrier::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const int current = chain.indexOf(QApplication::focusWidget());
    int index = current < 0 ? (next ? 0 : chain.size() - 1) : current + (next ? 1 : -1);
    // Wraps at both ends: with three widgets, going back from 0 gives -1 and then 2, going on from
    // 2 gives 3 and then 0.
    index = (index + chain.size()) % chain.size();
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalBarrier::layoutFrame()
{
    const QRect area = rect();
    const QSize hint = m_frame->sizeHint();
    if (m_sheet) {
        const int w = qMin(area.width(), 640);
        int h = m_frame->hasHeightForWidth() ? m_frame->heightForWidth(w) : hint.height();
        if (m_fullHeight)
            h = static_cast<int>(area.height() * m_fraction);
        else
            h = qMin(qMax(h, hint.height()), static_cast<int>(area.height() * 0.9));
        // The sheet keeps its full height and only moves: 400 high in an area of 800, at progress
        // 0.5 its top is at 600 and half of it shows.
        const int y = area.height() - static_cast<int>(h * m_progress);
        m_frame->setGeometry((area.width() - w) / 2, y, w, h);
    } else {
        // Both limits shrink with a narrow area so that the lower never exceeds the upper: at
        // width 300 both are 252, leaving 24 on each side.
        const int w = qBound(qMin(280, area.width() - 48), hint.width(), qMin(560, area.width() - 48));
        int h = m_frame->hasHeightForWidth() ? m_frame->heightForWidth(w) : hint.height();
        h = qMin(qMax(h, hint.height()), area.height() - 48);
        m_frame->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    }
}
