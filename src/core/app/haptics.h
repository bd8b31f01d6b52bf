#pragma once

#include <QCoro/QCoroTask>

// Haptic feedback. Desktops have none, so these complete at once; screens
// call them where a phone would give feedback, and a platform with haptics
// fills them in.
QCoro::Task<void> hapticTap(); // one selection click
QCoro::Task<void> hapticConfirm(); // one light impact
QCoro::Task<void> hapticAlert(); // heavy impact, 80 ms, heavy impact
