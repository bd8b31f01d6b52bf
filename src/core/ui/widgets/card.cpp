/*
 * Paints a rounded panel whose colours are looked up in the current theme at paint time unless the
 * constructor fixed them, so a plain card follows a theme change with just a repaint.
 */
#include "core/ui/widgets/card.h"

#include "core/ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

Card::Card(QWidget *parent)
    : QWidget(parent)
{ }

Card::Card(QColor fill, QColor border, int radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{ }

void Card::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    const QColor border = m_border.value_or(c.outlineVariant);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the border lies on whole pixels.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, m_fill.value_or(c.surfaceContainerLow));
    // An invalid border colour given to the constructor means no outline, unlike an unset one,
    // which uses outlineVariant.
    if (border.isValid())
        painter.strokePath(path, QPen(border, 1));
}
