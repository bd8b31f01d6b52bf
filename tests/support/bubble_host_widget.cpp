/*
 * Keeps the widget's height equal to what the bubble asks for at the current width, and passes
 * painting, mouse and key events on to it. Animation runs as a loop through paintEvent(): painting
 * an animating bubble arms a one-shot timer, whose timeout asks for the next paint. The loop ends
 * by itself once the bubble stops animating or no more paints come.
 */
#include "support/bubble_host_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

BubbleHostWidget::BubbleHostWidget(MessageBubble *bubble, int width, QWidget *parent)
    : QWidget(parent)
    , m_bubble(bubble)
    , m_frames(new QTimer(this))
{
    m_frames->setSingleShot(true);
    m_frames->setInterval(kFrameMs);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
    resize(width, m_bubble->heightForWidth(width));
}

void BubbleHostWidget::setBubble(MessageBubble *bubble)
{
    m_bubble = bubble;
    resize(width(), m_bubble->heightForWidth(width()));
    update();
}

QSize BubbleHostWidget::sizeHint() const
{
    return { width(), m_bubble->heightForWidth(width()) };
}

int BubbleHostWidget::heightForWidth(int width) const
{
    return m_bubble->heightForWidth(width);
}

QList<BubbleControl> BubbleHostWidget::controls() const
{
    QList<BubbleControl> found;
    const int h = m_bubble->heightForWidth(width());
    // Steps of two pixels cut the probes to about a quarter and still hit a control at least two
    // pixels wide and high. Neighbouring probes land on the same control, so kind and rectangle
    // together tell whether it was already found.
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < width(); x += 2) {
            const BubbleControl control = m_bubble->controlAt({ x, y }, width());
            if (!control.isInner())
                continue;
            const bool known = std::any_of(found.cbegin(), found.cend(),
                [&](const BubbleControl &c) { return c.kind == control.kind && c.rect == control.rect; });
            if (!known)
                found.append(control);
        }
    }
    return found;
}

QPoint BubbleHostWidget::centreOf(BubbleControl::Kind kind, int nth) const
{
    for (const BubbleControl &control : controls()) {
        // Counts down on matches alone, as && skips the decrement for other kinds: nth = 1 passes
        // over the first match and returns the second.
        if (control.kind == kind && nth-- == 0)
            return control.rect.center();
    }
    return { -1, -1 };
}

void BubbleHostWidget::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    m_bubble->paint(painter, width());
    if (m_bubble->isAnimating() && !m_frames->isActive())
        m_frames->start();
}

void BubbleHostWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = m_bubble->heightForWidth(width());
    // resize() brings on another resizeEvent(); the comparison ends that once the height fits.
    if (h != height())
        resize(width(), h);
}

void BubbleHostWidget::route(QMouseEvent *event)
{
    if (m_bubble->mouseEvent(*event, width(), *this))
        event->accept();
    else
        event->ignore();
}

void BubbleHostWidget::mousePressEvent(QMouseEvent *event)
{
    route(event);
}

void BubbleHostWidget::mouseMoveEvent(QMouseEvent *event)
{
    route(event);
}

void BubbleHostWidget::mouseReleaseEvent(QMouseEvent *event)
{
    route(event);
}

void BubbleHostWidget::keyPressEvent(QKeyEvent *event)
{
    if (!m_bubble->keyEvent(*event))
        QWidget::keyPressEvent(event);
}
