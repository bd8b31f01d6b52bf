#pragma once

// Logical window geometry and its physical pixels on a monitor.

struct WindowPoint
{
    int x = 0;
    int y = 0;
};

struct WindowSize
{
    int width = 0;
    int height = 0;
};

struct ScaledWindowRect
{
    WindowPoint origin;
    WindowSize size;
};

// Windows' reference density: 96 DPI is a scale of 1.
inline constexpr unsigned kBaseDpi = 96;

// Each of origin and size times dpi / 96, truncated toward zero.
ScaledWindowRect scaleForDpi(WindowPoint origin, WindowSize size, unsigned dpi);
