#include "runner/window_scale.h"

namespace {

int scaled(int value, double scale)
{
    // The cast truncates toward zero: 10 at 168 DPI (x 1.75) gives 17, not 18.
    return static_cast<int>(value * scale);
}

} // namespace

ScaledWindowRect scaleForDpi(WindowPoint origin, WindowSize size, unsigned dpi)
{
    const double scale = dpi / static_cast<double>(kBaseDpi);
    return { { scaled(origin.x, scale), scaled(origin.y, scale) },
        { scaled(size.width, scale), scaled(size.height, scale) } };
}
