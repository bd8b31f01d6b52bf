/*
 * Turns a failed task into a log line and an error snack. runReported() detaches a wrapper around
 * awaitReported(), which catches the exception and passes it to reportFailure().
 */
#include "core/ui/navigation/report_failure.h"

#include "core/async/detach.h"
#include "core/ui/navigation/show_snack.h"

#include <QLoggingCategory>

void reportFailure(
    const LifeGuard &owner, QWidget *widget, const FailureReport &report, const std::exception &error)
{
    qCWarning(report.log).noquote() << report.what + QStringLiteral(" failed: ")
            + QString::fromUtf8(error.what());
    if (owner.alive() && !report.snack.isEmpty())
        showSnack(widget, report.snack, true);
}

QCoro::Task<bool> awaitReported(QWidget *owner, QCoro::Task<void> work, FailureReport report)
{
    // Made before the wait, after which owner may be gone.
    const LifeGuard guard(owner);
    try {
        co_await std::move(work);
    } catch (const std::exception &error) {
        reportFailure(guard, owner, report, error);
        co_return false;
    }
    co_return guard.alive();
}

namespace {

QCoro::Task<void> reported(QWidget *owner, QCoro::Task<void> work, FailureReport report)
{
    co_await awaitReported(owner, std::move(work), std::move(report));
}

} // namespace

void runReported(QWidget *owner, QCoro::Task<void> work, FailureReport report)
{
    // Copied first: argument evaluation order is not fixed, so report could be moved from before
    // its text is read.
    const QString what = report.what;
    detach(reported(owner, std::move(work), std::move(report)), what);
}
