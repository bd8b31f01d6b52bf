/*
 * Paints a swatch in layers: the filled disc, then an optional ring, then an optional check mark,
 * so the mark is never covered.
 */
#include "profile/ui/color_swatch.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>

ColorSwatch::ColorSwatch(const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    // Gives screen readers the colour as eight hex digits with alpha first: opaque red reads
    // "#ffff0000".
    setAccessibleName(QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')));
}

void ColorSwatch::setMark(bool marked, const QColor &markColor)
{
    m_marked = marked;
    m_markColor = markColor;
    setChecked(marked);
    update();
}

void ColorSwatch::setRing(int width, const QColor &color)
{
    m_ringWidth = width;
    m_ringColor = color;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    return { kDiameter, kDiameter };
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring lies inside the circle, so every swatch keeps its size.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(circle);
    // The width test matters because Qt draws a pen of width 0 as a one-pixel line, not as
    // nothing.
    if (m_ringWidth > 0 && m_ringColor.alpha() > 0) {
        // A pen straddles its path, so the path moves in by half the width: a ring of 4 is inset
        // by 2 and its outer edge meets the disc's edge.
        const double half = m_ringWidth / 2.0;
        p.setPen(QPen(m_ringColor, m_ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(half, half, -half, -half));
    }
    if (m_marked) {
        p.setPen(m_markColor);
        p.setFont(AppTheme::iconFont(18));
        p.drawText(rect(), Qt::AlignCenter, QString(QChar(MaterialIcons::check)));
    }
}
