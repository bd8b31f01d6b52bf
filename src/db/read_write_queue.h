#pragma once

#include <stdexcept>
#include <utility>

// Runs a box's file tasks one at a time, in the order they are asked for.
//
// The engine runs every file task synchronously on the calling thread: a task
// has finished (well or not) when its call returns. That keeps every
// guarantee of an asynchronous queue — one batch is one write, tasks of a box
// never overlap and run in call order, a failed task does not stop the ones
// after it, an exclusive task runs after everything queued before it — and a
// read after a write always sees it. The queue refuses a task started from
// inside another, which would break the one-at-a-time rule.
class ReadWriteQueue
{
public:
    // A write task.
    template <class Task> decltype(auto) syncWrite(Task &&task) { return run(std::forward<Task>(task)); }
    // An exclusive task (compaction, clearing, closing).
    template <class Task> decltype(auto) syncReadWrite(Task &&task) { return run(std::forward<Task>(task)); }

    bool isRunning() const noexcept { return m_running; }

private:
    template <class Task> decltype(auto) run(Task &&task)
    {
        if (m_running)
            throw std::logic_error("ReadWriteQueue: a file task was started inside another");
        m_running = true;
        struct Done
        {
            bool &running;
            ~Done() { running = false; }
        } done { m_running };
        return std::forward<Task>(task)();
    }

    bool m_running = false;
};
