/*
 * Draws a line of text and scrolls it when it is wider than the widget. setText() and
 * resizeEvent() both lead to check(), which compares the cached text width with the widget's width
 * and starts or stops the timer. Each tick() moves m_offset, and paintEvent() draws the text
 * shifted by it, with a second copy behind it while overflowing.
 */
#include "core/ui/widgets/marquee_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

MarqueeText::MarqueeText(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(AppTheme::font(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_textWidth = QFontMetricsF(m_font).horizontalAdvance(m_text);
}

void MarqueeText::setText(const QString &text)
{
    m_text = text;
    m_textWidth = QFontMetricsF(m_font).horizontalAdvance(m_text);
    updateGeometry();
    check();
    update();
}

void MarqueeText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool MarqueeText::isTicking() const
{
    return m_timer && m_timer->isActive();
}

QSize MarqueeText::sizeHint() const
{
    return { qCeil(m_textWidth), qCeil(QFontMetricsF(m_font).height()) };
}

// A minimum width of 0 lets a layout squeeze the widget below its text, which is what makes the
// text overflow.
QSize MarqueeText::minimumSizeHint() const
{
    return { 0, qCeil(QFontMetricsF(m_font).height()) };
}

void MarqueeText::resizeEvent(QResizeEvent *)
{
    check();
}

// Acts only when the overflow state flips, so a resize during scrolling neither restarts the timer
// nor resets the offset. Text exactly as wide as the widget counts as fitting.
void MarqueeText::check()
{
    const double available = width();
    if (m_textWidth <= available) {
        if (m_overflowing) {
            // The timer exists here: m_overflowing becomes true only in the branch below, which
            // creates it.
            m_timer->stop();
            m_overflowing = false;
            m_offset = 0;
            update();
        }
        return;
    }
    if (!m_overflowing) {
        m_overflowing = true;
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(kTickMs);
            connect(m_timer, &QTimer::timeout, this, &MarqueeText::tick);
        }
        m_timer->start();
        update();
    }
}

void MarqueeText::tick()
{
    double offset = m_offset + kStep;
    // The second copy starts exactly one loop further, so the jump back is invisible.
    if (offset >= m_textWidth + kGap)
        offset -= m_textWidth + kGap;
    m_offset = offset;
    update();
}

void MarqueeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.setFont(m_font);
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetricsF fm(m_font);
    const double baseline = (height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(-m_offset, baseline), m_text);
    if (m_overflowing)
        p.drawText(QPointF(-m_offset + m_textWidth + kGap, baseline), m_text);
}
