#pragma once

#include "core/async/latch.h"
#include "core/async/life_guard.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ApiClient;

// What the peer's profile says of a one-to-one chat: the peer's public key
// (whether texts are sealed) and the bot and block flags. A read of the
// profile is a key step: sends wait for it, so that nothing goes out in clear
// while a key may still come.
class ChatPeerKey
{
public:
    enum class State {
        unknown, // not read yet, or the read failed
        none, // the server says the peer has no key: texts go in clear
        known,
    };

    // `changed` is told of every change the screen shows.
    explicit ChatPeerKey(std::function<void()> changed);

    const std::optional<QByteArray> &key() const { return m_key; }
    State state() const { return m_state; }
    bool peerIsBot() const { return m_peerIsBot; }
    bool blockedByThem() const { return m_blockedByThem; }
    bool blockedByMe() const { return m_blockedByMe; }
    void setBlockedByMe(bool blocked) { m_blockedByMe = blocked; }

    // Reads the peer's profile: the flags afresh, the key from its answer. A
    // failed read says nothing about the key: one known before stays, and
    // without one the state is unknown. The guard tells whether the chat
    // still shows this peer.
    QCoro::Task<void> load(ApiClient &api, qint64 peerId, LifeGuard guard);
    // Waits for a running key step; reads the profile once more when the key
    // is still unknown. Throws when the chat changed meanwhile or the key
    // stays unknown: then nothing may be sent.
    QCoro::Task<void> waitForKey(ApiClient &api, qint64 peerId, LifeGuard guard);
    // A key found elsewhere (a profile read for a message, a key change).
    void adopt(std::optional<QByteArray> key);
    // A new conversation: nothing is known.
    void reset();
    // The chat goes: sends waiting for the key learn it.
    void release() { m_keyStep.release(); }

private:
    std::function<void()> m_changed;
    std::optional<QByteArray> m_key;
    State m_state = State::unknown;
    bool m_peerIsBot = false;
    bool m_blockedByThem = false;
    bool m_blockedByMe = false;
    // Closed while a key step runs; only the latest step opens it.
    Latch m_keyStep;
    quint64 m_keyStepSerial = 0;
};
