/*
 * Draws a fixed-size presence dot in the current theme's colours.
 */
#include "conversation/ui/chat_header_online_dot.h"

#include "conversation/ui/chat_header_style.h"
#include "core/ui/theme/app_theme.h"

#include <QPainter>

ChatHeaderOnlineDot::ChatHeaderOnlineDot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onlineDot"));
    setFixedSize(12, 12);
}

void ChatHeaderOnlineDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::current().scheme().surface, 2));
    p.setBrush(QColor::fromRgba(ChatHeaderStyle::kOnlineGreen));
    // The 2 wide outline is centred on its path, so an inset of 1 keeps it inside the 12 pixels.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}
