#pragma once

#include <QColor>

// The look of a GlassPanel; a theme may carry its own, otherwise the
// defaults of its brightness apply.
struct GlassStyle
{
    double blur = 12; // sigma of the backdrop blur, both axes
    double opacity = 0.6; // of the panel's surface colour
    QColor borderColor;
    double borderWidth = 1.0;
    QColor shadowColor;
    // A gradient from the top-left to the bottom-right corner.
    QColor gradientStart;
    QColor gradientEnd;

    static GlassStyle lightDefaults();
    static GlassStyle darkDefaults();
    // Between two styles, for an animated change of theme (t in 0..1).
    static GlassStyle lerp(const GlassStyle &a, const GlassStyle &b, double t);
};
