#include "core/async/next_turn.h"

#include "core/async/timer_wait.h"

#include <QPointer>
#include <QTimer>

QCoro::Task<void> nextTurn(QObject &owner)
{
    const QPointer<QTimer> timer = new QTimer(&owner);
    timer->setSingleShot(true);
    timer->start(0);
    co_await TimerWait<QTimer> { timer.data() };
    // Later: its signal is still being delivered when the wait ends.
    if (timer)
        timer->deleteLater();
}
