#pragma once

// Qt's headers first: moc cannot parse <coroutine> when it comes before them.
#include <QtGlobal>

#include <coroutine>
#include <vector>

// A gate that coroutines wait at while another one's step runs (a key read
// that sends wait for, a connect attempt that writers wait for). Waiters are
// resumed directly, in the order they came, when the latch opens or is
// destroyed; a waiter resumed by the destruction must check its owner's guard
// before it touches the latch again.
class Latch
{
public:
    explicit Latch(bool open = true)
        : m_open(open)
    { }
    ~Latch();
    Latch(const Latch &) = delete;
    Latch &operator=(const Latch &) = delete;

    bool isOpen() const { return m_open; }
    void close() { m_open = false; }
    // Opens and resumes every waiter.
    void open();
    // Wakes every waiter and stays as it is (an owner going away).
    void release();

    struct Wait
    {
        Latch *latch;
        bool await_ready() const noexcept { return latch->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { latch->m_waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    // Ready at once when open; otherwise until the next open() or release().
    Wait wait() { return Wait { this }; }
    int waiting() const { return int(m_waiters.size()); }

private:
    bool m_open;
    std::vector<std::coroutine_handle<>> m_waiters;
};
