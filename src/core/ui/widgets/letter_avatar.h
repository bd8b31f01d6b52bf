#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QPixmap;
class QRectF;

struct AvatarGradient
{
    QColor first;
    QColor second;
};

// The avatar colours of a name: one of eight gradients, picked by a 31-based
// hash of the name's UTF-16 code units, so a name always gets the same one.
AvatarGradient avatarGradientFor(const QString &name);
// The letter the avatar shows: the first character of the trimmed name in
// upper case, or "?" for a blank name.
QString letterAvatarText(const QString &name);
// The avatar of a name in any box (list delegates paint it themselves).
void paintLetterAvatar(QPainter &painter, const QRectF &box, const QString &name);
// The 44 x 44 circle with the gradient and the letter.
QPixmap letterAvatar(const QString &name, qreal devicePixelRatio = 1.0);
