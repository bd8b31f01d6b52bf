#pragma once

#include <QtGlobal>

#include <memory>

class QObject;

// What a coroutine keeps across its waits to learn, after each co_await,
// whether its owner still lives (alive) and still shows the conversation the
// work was begun for (current). Copying or asking a guard never touches the
// owner, so it is safe after the owner was freed.
//
// An owner either holds a Lifetime and hands out its guards (state holders
// that change conversation or are disposed before they are freed), or is a
// QObject whose destruction ends the guard (LifeGuard(QObject *)).
class LifeGuard
{
public:
    // Shared by an owner's guards; the Lifetime writes it.
    struct State
    {
        bool alive = true;
        quint64 generation = 0;
    };

    // Never alive.
    LifeGuard() = default;
    // Alive until `owner` is destroyed; always current.
    explicit LifeGuard(QObject *owner);
    LifeGuard(std::shared_ptr<const State> state, quint64 generation)
        : m_state(std::move(state))
        , m_generation(generation)
    { }

    // The owner exists and has not been disposed: its own state may be touched.
    bool alive() const { return m_state && m_state->alive; }
    // Alive, and the owner is still at the conversation the guard was taken in.
    bool current() const { return alive() && m_state->generation == m_generation; }

private:
    std::shared_ptr<const State> m_state;
    quint64 m_generation = 0;
};
