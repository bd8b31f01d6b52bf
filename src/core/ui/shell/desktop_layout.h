#pragma once

// Height of the wide-window top bar: 102 logical px on a window wider than
// 800 logical px, else 56.
double topBarHeightForWindowWidth(double logicalWidth);
// The same for the client's first window (the root navigator's, else the
// first top-level window); 56 while there is no window.
double adaptiveTopBarHeight();
