#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

// Runs a coroutine to its end on a nested event loop and hands back its result,
// rethrowing what it threw. (QCoro::waitFor never returns when the task throws.)
namespace detail {
template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error,
                            bool *done, QEventLoop *loop)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> driveTask(QCoro::Task<void> task, std::exception_ptr *error, bool *done,
                                   QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::driveTask(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> &&task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::driveTask(std::move(task), &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
