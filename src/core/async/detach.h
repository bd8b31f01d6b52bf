#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Runs a task on its own: nobody waits for it, and what it throws is logged as
// "<what> failed: <reason>" instead of being lost. `what` names the work with
// its class, as a log line does ("ChatProvider: reload").
//
// The task runs until its first wait before detach returns. Whatever it
// touches after a wait it must reach through a LifeGuard.
void detach(QCoro::Task<void> task, QString what);
