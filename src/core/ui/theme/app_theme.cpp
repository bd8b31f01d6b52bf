/*
 * Derives a complete theme from a seed colour, a brightness and a font size change, and installs
 * it in Qt. fromSettings() and the default in current() both go through build(), while lerp()
 * blends two finished themes into one in between. apply() puts a theme into the global that
 * current() returns, then passes it on as palette and default font. The platform's own palette can
 * only be read until the first apply() replaces it, so its brightness is recorded just before that
 * and reused from then on.
 */
#include "core/ui/theme/app_theme.h"

#include "core/app/app_settings_provider.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace {

// Sizes of the Material 3 type scale.
TextTheme baseTextTheme()
{
    // Each entry holds the size in logical pixels, the weight, the letter spacing and the line
    // height as a factor of the size: 24.0 / 16 is a line of 24 for text of 16, or 1.5.
    TextTheme t;
    t.displayLarge = { 57, QFont::Normal, -0.25, 64.0 / 57 };
    t.displayMedium = { 45, QFont::Normal, 0, 52.0 / 45 };
    t.displaySmall = { 36, QFont::Normal, 0, 44.0 / 36 };
    t.headlineLarge = { 32, QFont::Normal, 0, 40.0 / 32 };
    t.headlineMedium = { 28, QFont::Normal, 0, 36.0 / 28 };
    t.headlineSmall = { 24, QFont::Normal, 0, 32.0 / 24 };
    t.titleLarge = { 22, QFont::Normal, 0, 28.0 / 22 };
    t.titleMedium = { 16, QFont::Medium, 0.15, 24.0 / 16 };
    t.titleSmall = { 14, QFont::Medium, 0.1, 20.0 / 14 };
    t.bodyLarge = { 16, QFont::Normal, 0.5, 24.0 / 16 };
    t.bodyMedium = { 14, QFont::Normal, 0.25, 20.0 / 14 };
    t.bodySmall = { 12, QFont::Normal, 0.4, 16.0 / 12 };
    t.labelLarge = { 14, QFont::Medium, 0.1, 20.0 / 14 };
    t.labelMedium = { 12, QFont::Medium, 0.5, 16.0 / 12 };
    t.labelSmall = { 11, QFont::Medium, 0.5, 16.0 / 11 };
    return t;
}

// What the platform palette said before the client replaced it.
std::optional<Brightness> g_platformBrightness;

Brightness platformPaletteBrightness()
{
    if (!g_platformBrightness) {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        g_platformBrightness = window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
    }
    return *g_platformBrightness;
}

// The theme in force; empty until the first apply() or current().
std::optional<AppTheme> g_current;

// qGuiApp is a plain cast: it is not null in a program without a GUI.
bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Replaces the colour's alpha and does not multiply it: a half transparent colour given 0.2 ends
// up at 0.2, not 0.1. The argument is a copy, so the caller's colour stays as it was.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

AppTheme AppTheme::build(const QColor &seed, Brightness brightness, double fontSizeDelta)
{
    AppTheme theme;
    theme.m_scheme = ColorScheme::fromSeed(seed, brightness);
    theme.m_fontSizeDelta = fontSizeDelta;
    theme.m_text = baseTextTheme();
    // Only these three styles follow the font size setting. The line height is a factor and grows
    // along: with a delta of 2, bodyMedium goes from 14 to 16 and its line from 20 to about 22.9.
    theme.m_text.displayLarge.size += fontSizeDelta;
    theme.m_text.bodyLarge.size += fontSizeDelta;
    theme.m_text.bodyMedium.size += fontSizeDelta;
    // Dark themes take a fixed page colour instead of the surface derived from the seed, so the
    // page background can differ from the scheme's surface.
    theme.m_pageBackground
        = brightness == Brightness::dark ? QColor::fromRgba(kDarkPageBackground) : theme.m_scheme.surface;
    return theme;
}

AppTheme AppTheme::fromSettings(const AppSettingsProvider &settings)
{
    Brightness brightness = Brightness::light;
    switch (settings.themeMode()) {
    case ThemeMode::light:
        break;
    case ThemeMode::dark:
        brightness = Brightness::dark;
        break;
    case ThemeMode::system:
        // The system's choice is resolved to light or dark at this moment; the finished theme does
        // not follow a later change until it is built again.
        brightness = systemBrightness();
        break;
    }
    return build(settings.seedColor(), brightness, settings.fontSizeDelta());
}

// Blends colours and glass style; t runs from 0 (a) to 1 (b).
AppTheme AppTheme::lerp(const AppTheme &a, const AppTheme &b, double t)
{
    const auto mix = [t](const QColor &x, const QColor &y) {
        // Moves each channel in a straight line: from 0.2 to 0.6 at t = 0.25 gives 0.2 + 0.4 *
        // 0.25 = 0.3.
        const auto channel = [t](float p, float q) { return static_cast<float>(p + (q - p) * t); };
        return QColor::fromRgbF(channel(x.redF(), y.redF()), channel(x.greenF(), y.greenF()),
            channel(x.blueF(), y.blueF()), channel(x.alphaF(), y.alphaF()));
    };
    // The colour roles that blend. One added to ColorScheme but not listed here would still work,
    // yet it would jump at the halfway point, because the result starts as a copy of the nearer
    // theme.
    static constexpr QColor ColorScheme::*roles[] = { &ColorScheme::primary, &ColorScheme::onPrimary,
        &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer, &ColorScheme::secondary,
        &ColorScheme::onSecondary, &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer,
        &ColorScheme::tertiary, &ColorScheme::onTertiary, &ColorScheme::tertiaryContainer,
        &ColorScheme::onTertiaryContainer, &ColorScheme::error, &ColorScheme::onError,
        &ColorScheme::errorContainer, &ColorScheme::onErrorContainer, &ColorScheme::surface,
        &ColorScheme::onSurface, &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceVariant,
        &ColorScheme::surfaceDim, &ColorScheme::surfaceBright, &ColorScheme::surfaceContainerLowest,
        &ColorScheme::surfaceContainerLow, &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh,
        &ColorScheme::surfaceContainerHighest, &ColorScheme::outline, &ColorScheme::outlineVariant,
        &ColorScheme::inverseSurface, &ColorScheme::onInverseSurface, &ColorScheme::inversePrimary,
        &ColorScheme::shadow, &ColorScheme::scrim, &ColorScheme::surfaceTint };
    // Whatever is not blended below, such as the text styles, switches as a whole; at exactly 0.5
    // it is already b's.
    const AppTheme &nearer = t < 0.5 ? a : b;
    AppTheme theme = nearer;
    for (QColor ColorScheme::*role : roles)
        theme.m_scheme.*role = mix(a.m_scheme.*role, b.m_scheme.*role);
    theme.m_pageBackground = mix(a.m_pageBackground, b.m_pageBackground);
    // Uses the accessor, not the member, because a theme without a glass style of its own still
    // has the defaults for its brightness to blend from.
    theme.m_glassStyle = GlassStyle::lerp(a.glassStyle(), b.glassStyle(), t);
    return theme;
}

Brightness AppTheme::systemBrightness()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // Windows stores 0 here when apps are to be dark. Without the value, the platform palette
    // decides below.
    if (light.isValid())
        return light.toInt() == 0 ? Brightness::dark : Brightness::light;
#endif
    // Without a GUI application there is no palette to ask, so light is the answer.
    if (!haveGuiApplication())
        return Brightness::light;
    return platformPaletteBrightness();
}

GlassStyle AppTheme::glassStyle() const
{
    if (m_glassStyle)
        return *m_glassStyle;
    return brightness() == Brightness::dark ? GlassStyle::darkDefaults() : GlassStyle::lightDefaults();
}

QPalette AppTheme::palette() const
{
    const ColorScheme &c = m_scheme;
    QPalette p;
    // Active and Inactive get the same colours, so a selection looks the same when its window
    // loses focus; only Disabled differs, with text at 38 percent opacity.
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? withOpacity(c.onSurface, 0.38) : c.onSurface;
        p.setColor(group, QPalette::Window, m_pageBackground);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, c.surfaceContainerLowest);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainerLow);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, c.surfaceContainerLow);
        p.setColor(group, QPalette::ButtonText, disabled ? text : c.primary);
        p.setColor(group, QPalette::BrightText, c.error);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.tertiary);
        p.setColor(group, QPalette::ToolTipBase, c.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, c.onInverseSurface);
        // An opacity of 1.0 is set explicitly, so placeholder text outside the disabled group is
        // fully opaque.
        p.setColor(group, QPalette::PlaceholderText, withOpacity(c.onSurfaceVariant, disabled ? 0.38 : 1.0));
        p.setColor(group, QPalette::Light, c.surfaceBright);
        p.setColor(group, QPalette::Midlight, c.outlineVariant);
        p.setColor(group, QPalette::Mid, c.outline);
        p.setColor(group, QPalette::Dark, c.outline);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    return p;
}

// Converts a style into a QFont: 14 logical pixels become 14 * 72 / 96 = 10.5 points. The lower
// bound of 1 keeps the size positive, which Qt requires, even when a negative delta exceeds the
// style's size. A QFont carries no line height, so callers that need it must take it from the
// style.
QFont AppTheme::font(const TextStyle &style)
{
    QFont f;
    // Tried in this order; a later family also supplies glyphs that the earlier ones lack, which
    // is why the emoji font comes last.
    f.setFamilies({ QStringLiteral("Roboto"), QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji") });
    // Sizes are logical pixels; Qt counts 96 logical pixels to the inch on
    // every platform it scales for high DPI.
    f.setPointSizeF(qMax(1.0, style.size) * 72.0 / 96.0);
    f.setWeight(style.weight);
    if (style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

// Uses the same pixel to point conversion as font(): 72 pixels become 54 points. The family must
// be available to Qt, or its glyph codes are drawn from some other font.
QFont AppTheme::iconFont(double size)
{
    QFont f(QStringLiteral("Material Icons"));
    f.setPointSizeF(qMax(1.0, size) * 72.0 / 96.0);
    return f;
}

// Usable before any apply(): the first call then builds a light default theme. The reference
// points into the global, so apply() changes what it shows; copy the theme to keep its old state.
const AppTheme &AppTheme::current()
{
    if (!g_current)
        g_current = build(QColor::fromRgba(AppSettingsProvider::kDefaultSeedColor), Brightness::light);
    return *g_current;
}

void AppTheme::apply(const AppTheme &theme)
{
    // Has to come before setPalette() below, after which the platform's colours can no longer be
    // read. Later calls find the recorded value and change nothing.
    if (haveGuiApplication())
        platformPaletteBrightness();
    g_current = theme;
    // A program without widgets still gets the theme through current(), but has no style, palette
    // or widget font to set.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Fusion draws every standard control from the palette, on every platform.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Widgets receive a PaletteChange from this and may read current() in response, as StartupGate
    // does, so g_current must already hold the new theme.
    QApplication::setPalette(theme.palette());
    // bodyMedium is one of the styles that follow the font size setting, so widgets without a font
    // of their own follow it too.
    QApplication::setFont(font(theme.text().bodyMedium));
}
