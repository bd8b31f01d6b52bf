/*
 * Turns a name into a round avatar: a hash picks the gradient, the first character becomes the
 * letter, and paintLetterAvatar() draws both into any box. letterAvatar() is the same drawing on a
 * transparent pixmap of the standard size. The gradient comes from the name as given but the
 * letter from the trimmed name, so a leading space can change the colours and never the letter.
 */
#include "core/ui/widgets/letter_avatar.h"

#include "core/ui/theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace {
constexpr int kAvatarSize = 44;
// The letter size that belongs to a box kAvatarSize high; other boxes scale it by their height.
constexpr double kLetterSize = 20.9;

// The order is part of the result: moving an entry gives existing names other colours, and a new
// length also needs the modulus in avatarGradientFor() changed.
const std::array<AvatarGradient, 8> &gradients()
{
    static const std::array<AvatarGradient, 8> pairs = { {
        { QColor(0, 198, 255), QColor(0, 114, 255) },
        { QColor(247, 37, 133), QColor(114, 9, 183) },
        { QColor(67, 97, 238), QColor(76, 201, 240) },
        { QColor(46, 196, 182), QColor(15, 155, 142) },
        { QColor(255, 159, 28), QColor(255, 191, 105) },
        { QColor(239, 71, 111), QColor(255, 209, 102) },
        { QColor(6, 214, 160), QColor(17, 138, 178) },
        { QColor(114, 9, 183), QColor(63, 55, 201) },
    } };
    return pairs;
}
} // namespace

AvatarGradient avatarGradientFor(const QString &name)
{
    if (name.isEmpty())
        return gradients()[0];
    // Unsigned arithmetic wraps exactly like 64-bit two's complement.
    quint64 h = 0;
    // For "ab" this gives 97 * 31 + 98 = 3105, and 3105 % 8 = 1 picks the second gradient.
    for (const QChar c : name)
        h = h * 31 + c.unicode();
    qint64 signedHash = static_cast<qint64>(h);
    if (signedHash < 0)
        signedHash = static_cast<qint64>(0 - h); // the most negative value stays negative
    // Adding 8 before the second modulus keeps the index in 0..7 for a negative hash as well.
    const int index = static_cast<int>(((signedHash % 8) + 8) % 8);
    return gradients()[index];
}

QString letterAvatarText(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A whole character: a name that starts with an emoji or another
    // character outside the BMP would otherwise show half a surrogate pair.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

void paintLetterAvatar(QPainter &painter, const QRectF &box, const QString &name)
{
    const AvatarGradient g = avatarGradientFor(name);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, g.first);
    fill.setColorAt(1, g.second);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    // A box 88 high gets a letter of 20.9 * 88 / 44 = 41.8.
    TextStyle style { kLetterSize * box.height() / kAvatarSize, QFont::Bold };
    painter.setFont(AppTheme::font(style));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, letterAvatarText(name));
    painter.restore();
}

QPixmap letterAvatar(const QString &name, qreal devicePixelRatio)
{
    // At a ratio of 2 the pixmap has 88 x 88 device pixels, while the painter still works in 44 x
    // 44 logical ones because the ratio is set before it is opened.
    QPixmap pixmap(QSize(kAvatarSize, kAvatarSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, which would show in the corners outside the circle.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintLetterAvatar(painter, QRectF(0, 0, kAvatarSize, kAvatarSize), name);
    return pixmap;
}
