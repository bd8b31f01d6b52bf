/*
 * Turns an error flag, a success or a caller's colour into a background, derives a readable text
 * colour from it and hands both to the navigator found from the given widget.
 */
#include "core/ui/navigation/show_snack.h"

#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"

namespace {
constexpr QRgb kErrorRed = 0xFFFF5252;
constexpr QRgb kSuccessGreen = 0xFF2E7D32;

// White or the scheme's dark text, whichever reads better on the background.
QColor foregroundFor(const QColor &background)
{
    const ColorScheme &c = AppTheme::current().scheme();
    if (background == c.primary)
        return c.onPrimary;
    if (background == c.error)
        return c.onError;
    // Reached by colours outside the scheme's primary and error: kErrorRed has a lightness of (255
    // + 82) / 2 / 255, about 0.66, and so gets white.
    return background.lightnessF() > 0.75 ? QColor(Qt::black) : QColor(Qt::white);
}
} // namespace

void showSnack(QWidget *state, const QString &text, bool isError)
{
    showSnack(state, text, isError ? QColor::fromRgba(kErrorRed) : AppTheme::current().scheme().primary);
}

void showSnack(QWidget *state, const QString &text, const QColor &background)
{
    Navigator *navigator = Navigator::of(state);
    if (!navigator)
        return;
    navigator->showSnackBar(text, background, foregroundFor(background));
}

void showSuccessSnack(QWidget *state, const QString &text)
{
    showSnack(state, text, QColor::fromRgba(kSuccessGreen));
}
