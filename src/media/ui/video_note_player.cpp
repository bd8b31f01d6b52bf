/*
 * Paints a round video placeholder centred in the box, or just a camera icon when there is no URL.
 * Sizes come from the class constants, so the box only sets the position.
 */
#include "media/ui/video_note_player.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>

VideoNotePlayer::VideoNotePlayer(QString url)
    : m_url(std::move(url))
{ }

void VideoNotePlayer::paint(QPainter &painter, const QRectF &box, const ColorScheme &scheme) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    if (m_url.isEmpty()) {
        const QRectF square(centre.x() - kSize / 2.0, centre.y() - kSize / 2.0, kSize, kSize);
        painter.setPen(QColor(158, 158, 158));
        painter.setFont(AppTheme::iconFont(48));
        painter.drawText(square, Qt::AlignCenter, QString(QChar(MaterialIcons::videocam)));
        // This early exit needs its own restore() to balance the save() above.
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primary);
    // Drawn first: the black disc then covers its middle and leaves the rim as a ring.
    painter.drawEllipse(centre, kRingSize / 2.0, kRingSize / 2.0);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, kSize / 2.0, kSize / 2.0);
    painter.restore();
}
