/*
 * Checks the colour and theme code from the bottom up: a colour measured as hue, chroma and tone,
 * palettes built from hue and chroma, whole schemes built from a seed, and finally the theme that
 * user settings select. Palette results are compared with published Material colours through
 * sameColor, scheme results by the contrast ratio between paired roles. The theme test drives one
 * settings provider through dark, light and system mode and builds a new AppTheme after each
 * update. The glass style test covers blending between the light and dark defaults.
 */
#include "core/app/app_settings_provider.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/color_scheme.h"
#include "core/ui/theme/hct.h"
#include "core/ui/theme/tonal_palette.h"
#include "platform/preferences.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Within one step of each channel: the solver works in doubles and rounds.
::testing::AssertionResult sameColor(QRgb actual, QRgb expected)
{
    // Alpha is not compared, so two colours that differ only in opacity count as the same.
    if (std::abs(qRed(actual) - qRed(expected)) <= 1 && std::abs(qGreen(actual) - qGreen(expected)) <= 1
        && std::abs(qBlue(actual) - qBlue(expected)) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << QColor(actual).name().toStdString() << " is not " << QColor(expected).name().toStdString();
}

TEST(Hct, MeasuresKnownColours)
{
    const Hct blue = Hct::fromArgb(qRgb(0, 0, 255));
    EXPECT_NEAR(blue.hue(), 282.788, 0.01);
    EXPECT_NEAR(blue.chroma(), 87.23, 0.01);
    EXPECT_NEAR(blue.tone(), 32.30, 0.01);
    const Hct white = Hct::fromArgb(qRgb(255, 255, 255));
    // Tone runs from 0 for black to 100 for white, so these two checks pin both ends of the scale.
    EXPECT_NEAR(white.tone(), 100.0, 0.01);
    EXPECT_NEAR(Hct::fromArgb(qRgb(0, 0, 0)).tone(), 0.0, 0.01);
}

TEST(TonalPalette, ReproducesTheMaterialBaselinePalettes)
{
    // The Material 3 baseline scheme comes from the seed 0xFF6750A4 with the
    // core palettes: primary at chroma max(48, seed chroma), secondary 16,
    // tertiary rotated by 60 degrees at 24, neutral 4, neutral variant 8,
    // error hue 25 at 84 (whose tone 40 the hand-tuned baseline replaced).
    const Hct seed = Hct::fromArgb(0xFF6750A4);
    const double hue = seed.hue();
    const TonalPalette primary(hue, std::max(48.0, seed.chroma()));
    EXPECT_TRUE(sameColor(primary.tone(40), 0xFF6750A4));
    EXPECT_TRUE(sameColor(primary.tone(90), 0xFFEADDFF));
    EXPECT_TRUE(sameColor(primary.tone(10), 0xFF21005D));
    // At tone 100 the result is white whatever the hue and chroma, because no colour that light
    // has room for chroma.
    EXPECT_TRUE(sameColor(primary.tone(100), 0xFFFFFFFF));
    EXPECT_TRUE(sameColor(TonalPalette(hue, 16).tone(40), 0xFF625B71));
    EXPECT_TRUE(sameColor(TonalPalette(hue + 60, 24).tone(40), 0xFF7D5260));
    EXPECT_TRUE(sameColor(TonalPalette(hue, 8).tone(50), 0xFF79747E));
    EXPECT_TRUE(sameColor(TonalPalette(hue, 4).tone(99), 0xFFFFFBFE));
    EXPECT_TRUE(sameColor(TonalPalette(25, 84).tone(40), 0xFFBA1A1A)); // the generated error red
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 +
// 0.05). The lighter colour goes on top of the fraction, so the order of the arguments does not
// matter.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB transfer curve, which is linear near black and a power curve above;
        // luminance may only be summed from linear channels.
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ColorScheme, EverySeedGivesReadablePairsInBothBrightnesses)
{
    // Black and white have no usable hue, and yellow and pure green are very light, so these seeds
    // strain the choice of tones the most. 4.5 and 7.0 are the WCAG AA and AAA limits for normal
    // text.
    for (const QRgb seed : { 0xFF673AB7u, 0xFFFFEB3Bu, 0xFF00FF00u, 0xFF000000u, 0xFFFFFFFFu, 0xFFE91E63u }) {
        for (const Brightness b : { Brightness::light, Brightness::dark }) {
            const ColorScheme c = ColorScheme::fromSeed(QColor::fromRgba(seed), b);
            const std::string what
                = QColor::fromRgba(seed).name().toStdString() + (b == Brightness::dark ? " dark" : " light");
            EXPECT_GE(contrast(c.primary, c.onPrimary), 4.5) << what;
            EXPECT_GE(contrast(c.primaryContainer, c.onPrimaryContainer), 4.5) << what;
            EXPECT_GE(contrast(c.surface, c.onSurface), 7.0) << what;
            EXPECT_GE(contrast(c.error, c.onError), 4.5) << what;
            EXPECT_GE(contrast(c.surfaceContainerHigh, c.onSurfaceVariant), 4.5) << what;
        }
    }
    const ColorScheme light = ColorScheme::fromSeed(QColor::fromRgba(0xFF673AB7), Brightness::light);
    const ColorScheme dark = ColorScheme::fromSeed(QColor::fromRgba(0xFF673AB7), Brightness::dark);
    EXPECT_GT(light.surface.lightnessF(), 0.9);
    EXPECT_LT(dark.surface.lightnessF(), 0.1);
    // A plain difference that does not wrap at 360 degrees, so a seed with a hue close to 0 would
    // not suit this check.
    EXPECT_NEAR(Hct::fromArgb(light.primary.rgb()).hue(), Hct::fromArgb(0xFF673AB7).hue(), 2.0)
        << "the primary roles keep the seed's hue";
}

TEST(AppTheme, FollowsTheSettings)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    runTask(settings.update({ .themeMode = ThemeMode::dark, .fontSizeDelta = 2.0 }));
    const AppTheme dark = AppTheme::fromSettings(settings);
    EXPECT_EQ(dark.brightness(), Brightness::dark);
    // The dark page has a fixed background; the light one below takes its own from the scheme's
    // surface.
    EXPECT_EQ(dark.pageBackground(), QColor(15, 15, 20));
    // 57 + 2 from the font size delta; the body roles likewise go from 16 to 18 and from 14 to 16.
    EXPECT_EQ(dark.text().displayLarge.size, 59.0);
    EXPECT_EQ(dark.text().bodyLarge.size, 18.0);
    EXPECT_EQ(dark.text().bodyMedium.size, 16.0);
    EXPECT_EQ(dark.text().titleLarge.size, 22.0) << "only the three roles grow";
    EXPECT_EQ(dark.glassStyle().blur, 18.0);

    runTask(settings.update({ .themeMode = ThemeMode::light, .seedColor = QColor::fromRgba(0xFF2196F3) }));
    const AppTheme light = AppTheme::fromSettings(settings);
    EXPECT_EQ(light.brightness(), Brightness::light);
    EXPECT_EQ(light.pageBackground(), light.scheme().surface);
    EXPECT_EQ(light.glassStyle().opacity, 0.6);
    EXPECT_EQ(light.scheme().primary,
        ColorScheme::fromSeed(QColor::fromRgba(0xFF2196F3), Brightness::light).primary);

    runTask(settings.update({ .themeMode = ThemeMode::system }));
    // Compared with what the system reports, so the test passes on a light and on a dark desktop.
    EXPECT_EQ(AppTheme::fromSettings(settings).brightness(), AppTheme::systemBrightness());
}

TEST(GlassStyle, InterpolatesBetweenTheDefaults)
{
    const GlassStyle light = GlassStyle::lightDefaults();
    const GlassStyle dark = GlassStyle::darkDefaults();
    const GlassStyle half = GlassStyle::lerp(light, dark, 0.5);
    EXPECT_DOUBLE_EQ(half.blur, 15.0);
    // The mean of both ends: 0.6 for light, as the theme test expects, and 0.35 for dark.
    EXPECT_DOUBLE_EQ(half.opacity, 0.475);
    EXPECT_DOUBLE_EQ(half.borderWidth, 0.9);
    // QColor keeps alpha as an integer, so a blended value is only close to the exact one.
    EXPECT_NEAR(half.borderColor.alphaF(), 0.24, 0.01);
    EXPECT_EQ(GlassStyle::lerp(light, dark, 0.0).shadowColor, light.shadowColor);
    EXPECT_EQ(GlassStyle::lerp(light, dark, 1.0).gradientEnd, dark.gradientEnd);
}

} // namespace
