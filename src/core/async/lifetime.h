#pragma once

#include "core/async/life_guard.h"

#include <memory>

// The owner's side of its guards: a member of the owner, ended when the owner
// is disposed or destroyed, moved on when it changes conversation.
class Lifetime
{
public:
    Lifetime();
    ~Lifetime();
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    LifeGuard guard() const { return LifeGuard(m_state, m_state->generation); }
    bool ended() const { return !m_state->alive; }
    quint64 generation() const { return m_state->generation; }

    // Guards taken so far stop being current.
    void nextConversation() { ++m_state->generation; }
    // Guards taken so far and later ones stop being alive.
    void end() { m_state->alive = false; }

private:
    std::shared_ptr<LifeGuard::State> m_state;
};
