/*
 * Supplies the built-in glass looks for light and dark, and blends two styles field by field.
 * Sizes, opacities and colour channels all go through one linear formula, so t = 0 gives the first
 * style and t = 1 the second.
 */
#include "core/ui/theme/glass_style.h"

namespace {
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

double lerpValue(double a, double b, double t)
{
    return a + (b - a) * t;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(static_cast<float>(lerpValue(a.redF(), b.redF(), t)),
        static_cast<float>(lerpValue(a.greenF(), b.greenF(), t)),
        static_cast<float>(lerpValue(a.blueF(), b.blueF(), t)),
        static_cast<float>(lerpValue(a.alphaF(), b.alphaF(), t)));
}
} // namespace

GlassStyle GlassStyle::lightDefaults()
{
    GlassStyle s;
    s.blur = 12;
    s.opacity = 0.6;
    s.borderColor = withAlpha(Qt::white, 0.4);
    s.borderWidth = 1.0;
    s.shadowColor = withAlpha(QColor(0x67, 0x3A, 0xB7), 0.04);
    s.gradientStart = withAlpha(QColor(253, 251, 255), 0.7);
    s.gradientEnd = withAlpha(QColor(253, 251, 255), 0.3);
    return s;
}

GlassStyle GlassStyle::darkDefaults()
{
    GlassStyle s;
    s.blur = 18;
    s.opacity = 0.35;
    s.borderColor = withAlpha(Qt::white, 0.08);
    s.borderWidth = 0.8;
    s.shadowColor = withAlpha(Qt::black, 0.3);
    s.gradientStart = withAlpha(QColor(30, 30, 36), 0.45);
    s.gradientEnd = withAlpha(QColor(15, 23, 42), 0.3);
    return s;
}

// Halfway from the light to the dark defaults, blur is 15, border width 0.9 and border alpha 0.24.
GlassStyle GlassStyle::lerp(const GlassStyle &a, const GlassStyle &b, double t)
{
    GlassStyle s;
    s.blur = lerpValue(a.blur, b.blur, t);
    s.opacity = lerpValue(a.opacity, b.opacity, t);
    s.borderColor = lerpColor(a.borderColor, b.borderColor, t);
    s.borderWidth = lerpValue(a.borderWidth, b.borderWidth, t);
    s.shadowColor = lerpColor(a.shadowColor, b.shadowColor, t);
    s.gradientStart = lerpColor(a.gradientStart, b.gradientStart, t);
    s.gradientEnd = lerpColor(a.gradientEnd, b.gradientEnd, t);
    return s;
}
