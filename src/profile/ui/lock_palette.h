#pragma once

#include <QColor>

class AppTheme;

// The colours of the lock screen, made from the theme in use on every build:
// its brightness picks the dark or the light set, its primary colour is the
// accent.
struct LockPalette
{
    QColor background;
    QColor gradientTop;
    QColor gradientBottom;
    QColor keyFill;
    QColor keyBorder;
    QColor text;
    QColor secondaryText;
    QColor softAccent;
    QColor accent;
    QColor transparent;
    QColor badgeFill;

    static LockPalette of(const AppTheme &theme);
    // Wrong PINs, the lockout: the same red in both sets.
    static QColor error() { return QColor(255, 82, 82); }
};
