#pragma once

#include <QColor>

enum class Brightness { light, dark };

// The colour roles of a Material 3 scheme. Screens take their colours from
// these roles, never from literals, so that every seed colour and both
// brightnesses work.
struct ColorScheme
{
    Brightness brightness = Brightness::light;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;

    // The tonal-spot scheme: the seed's hue at a moderate chroma for the
    // primary roles, calmer palettes of the same hue for secondary and
    // neutral roles, and a hue rotated by 60 degrees for tertiary.
    static ColorScheme fromSeed(const QColor &seed, Brightness brightness);
};
