/*
 * Paints a still placeholder from the centre of the given box outwards. The URL is only stored
 * here; painting does not read it.
 */
#include "media/ui/inline_video_player.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>

InlineVideoPlayer::InlineVideoPlayer(QString url)
    : m_url(std::move(url))
{ }

void InlineVideoPlayer::paint(QPainter &painter, const QRectF &box) const
{
    // The painter is the caller's: restore() undoes the pen, brush, font and hint set below.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, Qt::black);
    const QPointF centre = box.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 153));
    painter.drawEllipse(centre, kBadgeRadius, kBadgeRadius);
    // Text is drawn with the pen, which was off to keep the disc without an outline.
    painter.setPen(Qt::black);
    painter.setFont(AppTheme::iconFont(kIconSize));
    painter.drawText(
        QRectF(centre.x() - kBadgeRadius, centre.y() - kBadgeRadius, 2 * kBadgeRadius, 2 * kBadgeRadius),
        Qt::AlignCenter, QString(QChar(MaterialIcons::playArrow)));
    painter.restore();
}
