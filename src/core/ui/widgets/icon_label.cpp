/*
 * Draws icons as text: a code point is one character of the theme's icon font. paintIcon() does
 * the drawing for any painter, and IconLabel wraps it in a widget of fixed size.
 */
#include "core/ui/widgets/icon_label.h"

#include "core/ui/theme/app_theme.h"

#include <QPainter>

void paintIcon(QPainter &painter, const QRectF &rect, char16_t codePoint, double size, const QColor &color)
{
    // Gives the caller back its own font and pen.
    painter.save();
    painter.setFont(AppTheme::iconFont(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(codePoint)));
    painter.restore();
}

IconLabel::IconLabel(char16_t codePoint, double size, QWidget *parent)
    : QWidget(parent)
    , m_codePoint(codePoint)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconLabel::setCodePoint(char16_t codePoint)
{
    m_codePoint = codePoint;
    update();
}

void IconLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize IconLabel::sizeHint() const
{
    // Rounded up, so that a fractional size such as 22.5 gets 23 px.
    const int s = qCeil(m_size);
    return { s, s };
}

void IconLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Without a valid colour the icon follows the palette's text colour.
    paintIcon(
        p, rect(), m_codePoint, m_size, m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
}
