/*
 * Draws a menu entry by hand and runs its callback, from a tap through the base class or from the
 * keyboard through activate(). Hover and keyboard choice share one background.
 */
#include "conversation/ui/chat_header_menu_row.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"

#include <QPainter>

// The base class is initialised first and gets the callback before it is moved into the member.
ChatHeaderMenuRow::ChatHeaderMenuRow(
    const ChatHeader::MenuEntry &entry, std::function<void()> onTap, QWidget *parent)
    : TapRow(onTap, parent)
    , m_entry(entry)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("menu_") + entry.value);
    setFixedHeight(48);
    setMinimumWidth(220);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(entry.label);
}

void ChatHeaderMenuRow::setCurrent(bool current)
{
    m_current = current;
    update();
}

void ChatHeaderMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &colors = AppTheme::current().scheme();
    if (hovered() || m_current) {
        QColor wash = colors.onSurface;
        wash.setAlphaF(0.08);
        p.fillRect(rect(), wash);
    }
    // An entry's own colour applies to both label and icon; without one the icon takes the softer
    // variant.
    const QColor color = m_entry.color.isValid() ? m_entry.color : colors.onSurface;
    const QColor iconColor = m_entry.color.isValid() ? m_entry.color : colors.onSurfaceVariant;
    paintIcon(p, QRectF(16, 0, 22, height()), m_entry.icon, 22, iconColor);
    p.setPen(color);
    p.setFont(AppTheme::font(AppTheme::current().text().bodyLarge));
    // The text starts at 50 and stops 16 short of the right edge: 154 wide in a row of 220.
    p.drawText(
        QRectF(16 + 22 + 12, 0, width() - 66, height()), Qt::AlignVCenter | Qt::AlignLeft, m_entry.label);
}
