#pragma once

#include "core/ui/theme/color_scheme.h"
#include "core/ui/theme/glass_style.h"

#include <QColor>
#include <QFont>

#include <optional>

class AppSettingsProvider;
class QPalette;

// One text role: size in logical pixels, weight, letter spacing in pixels and
// line height as a multiple of the size (0: the font's own).
struct TextStyle
{
    double size = 14;
    QFont::Weight weight = QFont::Normal;
    double letterSpacing = 0;
    double lineHeight = 0;
};

struct TextTheme
{
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

// The theme of the whole client: a Material 3 scheme built from the seed
// colour, the text roles with the user's size delta, the page background and
// the glass look. Screens read roles from AppTheme::current() and repaint on
// QEvent::PaletteChange, which apply() sends to every widget.
class AppTheme
{
public:
    static constexpr QRgb kDarkPageBackground = 0xFF0F0F14;

    static AppTheme build(const QColor &seed, Brightness brightness, double fontSizeDelta = 0);
    // The theme the settings ask for; "system" follows the platform's colour
    // scheme (see systemBrightness()).
    static AppTheme fromSettings(const AppSettingsProvider &settings);
    // Dark when the platform asks for dark applications: on Windows the
    // user's "AppsUseLightTheme" choice, elsewhere the lightness of the
    // platform palette the application started with; light when unknown.
    static Brightness systemBrightness();
    // Between two themes, for the animated change of theme (t in 0..1):
    // colours and the glass look blend; text sizes and the brightness are
    // the nearer theme's.
    static AppTheme lerp(const AppTheme &a, const AppTheme &b, double t);

    Brightness brightness() const { return m_scheme.brightness; }
    const ColorScheme &scheme() const { return m_scheme; }
    const TextTheme &text() const { return m_text; }
    double fontSizeDelta() const { return m_fontSizeDelta; }
    QColor pageBackground() const { return m_pageBackground; }

    // The theme's own glass look, else the defaults of its brightness.
    GlassStyle glassStyle() const;
    void setGlassStyle(std::optional<GlassStyle> style) { m_glassStyle = std::move(style); }

    QPalette palette() const;

    // The font of a text role; sizes are logical pixels.
    static QFont font(const TextStyle &style);
    static QFont iconFont(double size);

    static const AppTheme &current();
    // Makes the theme current and gives the whole application its palette and
    // body font.
    static void apply(const AppTheme &theme);

private:
    ColorScheme m_scheme;
    TextTheme m_text;
    double m_fontSizeDelta = 0;
    QColor m_pageBackground;
    std::optional<GlassStyle> m_glassStyle;
};

// A colour with another opacity (0..1).
QColor withOpacity(QColor color, double opacity);
