/*
 * Chooses a bubble's colours by its side, leaving the gradient unset for others' bubbles so that
 * the plain fill is painted.
 */
#include "conversation/ui/bubbles/bubble_style.h"

#include "core/ui/theme/app_theme.h"

BubbleStyle BubbleStyle::forMessage(bool isMe, bool tail, const ColorScheme &scheme)
{
    BubbleStyle style;
    style.isMe = isMe;
    style.tail = tail;
    if (isMe) {
        // A scheme without a valid container colour falls back to its primary.
        style.fill = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
        style.gradient
            = QGradientStops { { 0.0, scheme.primary }, { 1.0, withOpacity(scheme.primary, 0.85) } };
    } else {
        style.fill = scheme.surface;
    }
    return style;
}
