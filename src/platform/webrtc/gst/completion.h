#pragma once

#include "platform/webrtc/webrtc_types.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace gst_webrtc {

// The result of one asynchronous GStreamer step, awaited by one coroutine on
// the UI thread. Settled once: later results are ignored. fail() resumes the
// waiter from the event loop, never from inside the caller (which may be a
// destructor).
template <typename T = std::monostate> class Completion
{
    struct State
    {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool settled = false;

        void wake()
        {
            if (auto waiter = std::exchange(this->waiter, {}))
                waiter.resume();
        }
    };

public:
    Completion()
        : m_state(std::make_shared<State>())
    { }

    bool isSettled() const { return m_state->settled; }

    void resolve(T value = {})
    {
        if (m_state->settled)
            return;
        m_state->settled = true;
        m_state->value = std::move(value);
        m_state->wake();
    }

    void fail(const QString &message)
    {
        if (m_state->settled)
            return;
        m_state->settled = true;
        m_state->error = std::make_exception_ptr(WebRtcError(message));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = m_state] { state->wake(); }, Qt::QueuedConnection);
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->settled && !state->waiter && (state->value || state->error); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        T await_resume()
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return std::move(*state->value);
        }
    };
    Awaiter operator co_await() const { return Awaiter {m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace gst_webrtc
