/*
 * Makes a complete palette by value from the theme: the accent colours come from its primary
 * colour, the rest from one of two fixed sets. Both branches must assign the same eight fields,
 * because a QColor left out stays invalid.
 */
#include "profile/ui/lock_palette.h"

#include "core/ui/theme/app_theme.h"

namespace {

// Works on its own copy and replaces the alpha instead of scaling it, so a colour that was already
// translucent also ends at exactly `alpha`.
QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

LockPalette LockPalette::of(const AppTheme &theme)
{
    const QColor accent = theme.scheme().primary;
    LockPalette p;
    p.accent = accent;
    // 102 of 255 is 40 % opacity.
    p.softAccent = withAlpha(accent, 102);
    p.transparent = QColor(0, 0, 0, 0);
    if (theme.brightness() == Brightness::dark) {
        p.background = QColor(8, 3, 19);
        p.gradientTop = QColor(20, 7, 40);
        p.gradientBottom = QColor(4, 2, 9);
        p.keyFill = QColor(255, 255, 255, 10);
        p.keyBorder = QColor(255, 255, 255, 20);
        p.text = Qt::white;
        p.secondaryText = QColor(255, 255, 255, 179);
        p.badgeFill = QColor(0, 0, 0, 89);
    } else {
        p.background = QColor(243, 242, 246);
        p.gradientTop = Qt::white;
        p.gradientBottom = QColor(232, 231, 237);
        p.keyFill = QColor(0, 0, 0, 8);
        p.keyBorder = QColor(0, 0, 0, 15);
        p.text = QColor(27, 27, 31);
        p.secondaryText = QColor(90, 90, 101);
        p.badgeFill = QColor(255, 255, 255, 102);
    }
    return p;
}
