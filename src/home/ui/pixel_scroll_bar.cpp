/*
 * Each paint records the handle's rectangle and whether the value is at an end; a value change
 * that would give the same record stops before the base class can repaint.
 */
#include "home/ui/pixel_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

PixelScrollBar::PixelScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{ }

PixelScrollBar::Shown PixelScrollBar::shownNow() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Shown shown;
    shown.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    shown.atMinimum = value() == minimum();
    shown.atMaximum = value() == maximum();
    return shown;
}

void PixelScrollBar::sliderChange(SliderChange change)
{
    // Before the first paint there is no record to compare with. Other changes, such as a new
    // range, pass through.
    if (change == SliderValueChange && m_hasPainted && shownNow() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void PixelScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = shownNow();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}
