#include "core/app/haptics.h"

QCoro::Task<void> hapticTap()
{
    co_return;
}

QCoro::Task<void> hapticConfirm()
{
    co_return;
}

QCoro::Task<void> hapticAlert()
{
    co_return;
}
