#pragma once

#include <QCoro/QCoroTask>

#include <functional>

// Haptic feedback. Desktops have none, so these complete at once; screens
// call them where a phone would give feedback, and a platform with haptics
// fills them in.
QCoro::Task<void> hapticTap(); // one selection click
QCoro::Task<void> hapticConfirm(); // one light impact
QCoro::Task<void> hapticAlert(); // heavy impact, 80 ms, heavy impact

enum class HapticKind { tap, confirm, alert };
// Told of every feedback played, as it starts: a platform with a motor, or a
// test that checks which feedback a gesture gave. An empty one removes it.
void setHapticListener(std::function<void(HapticKind)> listener);
