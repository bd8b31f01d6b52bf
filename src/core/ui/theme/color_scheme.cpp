/*
 * Derives a whole set of colour roles from one seed colour. Only the seed's hue is used, so a dull
 * and a vivid seed of equal hue give the same scheme. Palettes with fixed chroma are set up first,
 * then the roles pick a tone from them, one for light and one for dark.
 */
#include "core/ui/theme/color_scheme.h"

#include "core/ui/theme/hct.h"
#include "core/ui/theme/tonal_palette.h"

ColorScheme ColorScheme::fromSeed(const QColor &seed, Brightness brightness)
{
    const Hct source = Hct::fromArgb(seed.rgb());
    const double hue = source.hue();
    const TonalPalette p(hue, 36.0);
    const TonalPalette s(hue, 16.0);
    // The sum may pass 360, because the solver wraps hues: a seed hue of 330 asks for 390 and gets
    // 30.
    const TonalPalette t(hue + 60.0, 24.0);
    const TonalPalette n(hue, 6.0);
    const TonalPalette nv(hue, 8.0);
    // Hue and chroma are both fixed here, so errors stay the same colour for every seed.
    const TonalPalette e(25.0, 84.0);

    // Paired roles take tones far apart to stay readable: primary with onPrimary is 40 against 100
    // in light and 80 against 20 in dark.
    const bool light = brightness == Brightness::light;
    // Each role: its tone in the light scheme, then in the dark one.
    auto tone = [light](const TonalPalette &palette, int lightTone, int darkTone) {
        return QColor::fromRgb(palette.tone(light ? lightTone : darkTone));
    };

    ColorScheme c;
    c.brightness = brightness;
    c.primary = tone(p, 40, 80);
    c.onPrimary = tone(p, 100, 20);
    c.primaryContainer = tone(p, 90, 30);
    c.onPrimaryContainer = tone(p, 10, 90);
    c.secondary = tone(s, 40, 80);
    c.onSecondary = tone(s, 100, 20);
    c.secondaryContainer = tone(s, 90, 30);
    c.onSecondaryContainer = tone(s, 10, 90);
    c.tertiary = tone(t, 40, 80);
    c.onTertiary = tone(t, 100, 20);
    c.tertiaryContainer = tone(t, 90, 30);
    c.onTertiaryContainer = tone(t, 10, 90);
    c.error = tone(e, 40, 80);
    c.onError = tone(e, 100, 20);
    c.errorContainer = tone(e, 90, 30);
    c.onErrorContainer = tone(e, 10, 90);
    c.surface = tone(n, 98, 6);
    c.onSurface = tone(n, 10, 90);
    c.surfaceVariant = tone(nv, 90, 30);
    c.onSurfaceVariant = tone(nv, 30, 80);
    c.surfaceDim = tone(n, 87, 6);
    c.surfaceBright = tone(n, 98, 24);
    c.surfaceContainerLowest = tone(n, 100, 4);
    c.surfaceContainerLow = tone(n, 96, 10);
    c.surfaceContainer = tone(n, 94, 12);
    c.surfaceContainerHigh = tone(n, 92, 17);
    c.surfaceContainerHighest = tone(n, 90, 22);
    c.outline = tone(nv, 50, 60);
    c.outlineVariant = tone(nv, 80, 30);
    c.inverseSurface = tone(n, 20, 90);
    c.onInverseSurface = tone(n, 95, 20);
    c.inversePrimary = tone(p, 80, 40);
    c.shadow = QColor(0, 0, 0);
    c.scrim = QColor(0, 0, 0);
    // Copies a role set above, so it must come after primary is assigned.
    c.surfaceTint = c.primary;
    return c;
}
