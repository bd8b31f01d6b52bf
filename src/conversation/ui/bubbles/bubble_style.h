#pragma once

#include <QColor>
#include <QGradientStops>

#include <optional>

struct ColorScheme;

// The look of one bubble's outline.
struct BubbleStyle
{
    bool isMe = false;
    // The bottom corner on the sender's side is square.
    bool tail = false;
    // Kept for the record's sake: the painter always rounds by kRadius.
    double cornerRadius = 18;
    QColor fill;
    // Left to right across the bubble; paints instead of fill when present.
    std::optional<QGradientStops> gradient;

    static constexpr double kRadius = 18;

    // Own: the primary container colour under a gradient from the primary
    // colour to the primary colour at 85 %; others: the surface colour.
    static BubbleStyle forMessage(bool isMe, bool tail, const ColorScheme &scheme);
};
