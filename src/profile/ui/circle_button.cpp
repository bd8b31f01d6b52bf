/*
 * Paints a filled circle with a centred icon at half the button's width, using whatever look was
 * set last.
 */
#include "profile/ui/circle_button.h"

#include "core/ui/widgets/icon_label.h"

#include <QPainter>

CircleButton::CircleButton(char16_t glyph, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_fill(0, 0, 0, 138)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void CircleButton::setLook(char16_t glyph, const QColor &fill, const QColor &icon)
{
    m_glyph = glyph;
    m_fill = fill;
    m_icon = icon;
    update();
}

void CircleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(QRectF(rect()));
    // When disabled, the icon keeps its colour but its alpha is replaced by 97 of 255, about 38 %.
    paintIcon(p, rect(), m_glyph, width() / 2.0, isEnabled() ? m_icon : QColor(m_icon.red(), m_icon.green(), m_icon.blue(), 97));
}
