/*
 * Reports feedback to a single process-wide listener and does nothing when none is set. QCoro
 * tasks start at the call, so the listener has already run when the caller gets the task, awaited
 * or not.
 */
#include "core/app/haptics.h"

namespace {

std::function<void(HapticKind)> &listener()
{
    static std::function<void(HapticKind)> current;
    return current;
}

void play(HapticKind kind)
{
    if (const auto &told = listener())
        told(kind);
}

} // namespace

void setHapticListener(std::function<void(HapticKind)> newListener)
{
    listener() = std::move(newListener);
}

QCoro::Task<void> hapticTap()
{
    play(HapticKind::tap);
    co_return;
}

QCoro::Task<void> hapticConfirm()
{
    play(HapticKind::confirm);
    co_return;
}

QCoro::Task<void> hapticAlert()
{
    play(HapticKind::alert);
    co_return;
}
