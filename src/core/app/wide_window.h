#pragma once

// A window wider than 800 logical pixels gets the desktop layout: the tall
// top bar, the chat tabs, the wide message rows, the wide room layout. The
// rule lives here, below the screens, because logic (the message list's
// geometry) decides by it as well as the screens do.
inline constexpr double kWideWindowWidth = 800;

constexpr bool isWideWindow(double logicalWidth)
{
    return logicalWidth > kWideWindowWidth;
}
