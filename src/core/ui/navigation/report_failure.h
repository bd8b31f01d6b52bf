#pragma once

#include "core/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QLoggingCategory;

// How a screen tells that a task of one of its actions failed: a log line
// "<what> failed: <reason>" in the screen's category, and an error snack
// with `snack` (none when it is empty: the screen already shows the state
// as it is).
struct FailureReport
{
    const QLoggingCategory &log;
    QString what;
    QString snack;
};

// Logs the failure and, while `owner` lives, shows its snack.
void reportFailure(
    const LifeGuard &owner, QWidget *widget, const FailureReport &report, const std::exception &error);

// Awaits `work` for `owner`: the result, or nothing when the work failed
// (reported) or the owner went meanwhile. A caller that gets a value may
// touch its owner again.
template <typename T>
QCoro::Task<std::optional<T>> awaitReported(QWidget *owner, QCoro::Task<T> work, FailureReport report)
{
    const LifeGuard guard(owner);
    std::optional<T> result;
    try {
        result = co_await std::move(work);
    } catch (const std::exception &error) {
        reportFailure(guard, owner, report, error);
        co_return std::nullopt;
    }
    if (!guard.alive())
        co_return std::nullopt;
    co_return result;
}

// The same for work without a result: true when it succeeded and the owner lives.
QCoro::Task<bool> awaitReported(QWidget *owner, QCoro::Task<void> work, FailureReport report);

// Runs `work` on its own (through detach), reported the same way.
void runReported(QWidget *owner, QCoro::Task<void> work, FailureReport report);
