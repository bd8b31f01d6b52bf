/*
 * Paints a fixed picture into the box it is given: a faded play glyph at the left and a
 * three-quarter ring centred in the area beside it.
 */
#include "media/ui/voice_message_player.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>

VoiceMessagePlayer::VoiceMessagePlayer(QString url, bool isMe)
    : m_url(std::move(url))
    , m_isMe(isMe)
{ }

void VoiceMessagePlayer::paint(QPainter &painter, const QRectF &box, const ColorScheme &scheme) const
{
    // The painter belongs to the caller, so its pen, font and brush are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor button = m_isMe ? QColor(Qt::white) : scheme.primary;
    button.setAlphaF(button.alphaF() * 0.38); // disabled while not ready
    // Centred vertically: in a box from 0 to 40 the button spans 1 to 39 and the area 2 to 38.
    const QRectF buttonBox(box.left(), box.center().y() - kButtonSize / 2.0, kButtonSize, kButtonSize);
    painter.setPen(button);
    painter.setFont(AppTheme::iconFont(kButtonSize - 6));
    painter.drawText(buttonBox, Qt::AlignCenter, QString(QChar(MaterialIcons::playArrow)));

    const QRectF area(buttonBox.right(), box.center().y() - kAreaHeight / 2.0, kAreaWidth, kAreaHeight);
    QColor ring = m_isMe ? QColor(Qt::white) : scheme.primary;
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF ringBox(area.center().x() - 8, area.center().y() - 8, 16, 16);
    painter.drawArc(ringBox, 90 * 16, -270 * 16);
    painter.restore();
}
