#pragma once

#include <QColor>

class QWidget;

// What the chat's top bar and its parts share: their fixed colours, the
// haptic tick of a tap, and the fade that brings a part in.
namespace ChatHeaderStyle {

constexpr QRgb kGreen = 0xFF2E7D32;
constexpr QRgb kOnlineGreen = 0xFF4CAF50;
constexpr QRgb kAiPurple = 0xFF7B1FA2;

inline QColor green()
{
    return QColor::fromRgba(kGreen);
}

// The confirming tick of a tap on the bar, on its own.
void pulse();

// Fades a widget in while it slides `distance` pixels into place from the
// left; the effect goes when it is done so that nothing stays off-screen
// buffered.
void fadeSlideIn(QWidget *widget, int durationMs, int distance);

} // namespace ChatHeaderStyle
