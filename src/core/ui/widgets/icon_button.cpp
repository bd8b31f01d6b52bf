/*
 * Paints a round icon button in two layers: a translucent disc for the interaction state, then the
 * glyph. The setters and the hover events only store a value and request a repaint; paintEvent()
 * works out the look from them.
 */
#include "core/ui/widgets/icon_button.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"

#include <QPainter>

IconButton::IconButton(char16_t codePoint, QWidget *parent)
    : QAbstractButton(parent)
    , m_codePoint(codePoint)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setCodePoint(char16_t codePoint)
{
    m_codePoint = codePoint;
    update();
}

QSize IconButton::sizeHint() const
{
    return { 40, 40 };
}

void IconButton::paintEvent(QPaintEvent *)
{
    // Until a valid colour is set the theme's is used, read at each paint.
    const QColor color = m_color.isValid() ? m_color : AppTheme::current().scheme().onSurfaceVariant;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed or focused wins over hovered, so a focused button keeps the stronger tint under the
    // pointer.
    const double state = isDown() || hasFocus() ? 0.12 : (m_hovered ? 0.08 : 0.0);
    if (state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, state));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The disabled look fades whichever colour was chosen above.
    paintIcon(p, rect(), m_codePoint, 24, isEnabled() ? color : withOpacity(color, 0.38));
}

void IconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
