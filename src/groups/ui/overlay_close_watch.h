#pragma once

#include <functional>

class QWidget;

// Runs `onClosed` once when `content`, shown as an overlay of a navigator,
// leaves it, however it was closed (its own button, Escape, a tap on the
// scrim). Call it once the content is shown; nothing happens otherwise.
void watchOverlayClose(QWidget *content, std::function<void()> onClosed);
