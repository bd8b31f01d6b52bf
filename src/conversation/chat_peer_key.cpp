/*
 * Keeps the peer's encryption key and block flags, and holds back sending until it is settled
 * whether there is a key. load closes a gate while it asks for the profile; waitForKey waits at
 * that gate and loads once more if the state is still unknown.
 */
#include "conversation/chat_peer_key.h"

#include "conversation/chat_error.h"
#include "conversation/conversation_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "security/key_format.h"

#include <QDebug>
#include <QJsonObject>

ChatPeerKey::ChatPeerKey(std::function<void()> changed)
    : m_changed(std::move(changed))
{ }

QCoro::Task<void> ChatPeerKey::load(ApiClient &api, qint64 peerId, LifeGuard g)
{
    // Only the latest load may open the gate. If load 2 starts while load 1 waits, load 1 finds
    // serial 2 at its end and leaves the gate closed.
    const quint64 serial = ++m_keyStepSerial;
    m_keyStep.close();
    // The flags are read afresh; the key stays until the answer replaces it,
    // so that nothing is sent in clear in between.
    m_peerIsBot = false;
    m_blockedByThem = false;
    m_blockedByMe = false;
    std::optional<QJsonObject> profile;
    QString failure;
    try {
        profile = co_await api.getPeerProfile(peerId);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!g.alive())
        co_return;
    if (g.current()) {
        if (profile) {
            m_blockedByThem = json::isTrue(profile->value(QLatin1String("is_blocked_by_them")));
            m_blockedByMe = json::isTrue(profile->value(QLatin1String("is_blocked_by_me")));
            m_peerIsBot = json::isTrueOrOne(profile->value(QLatin1String("is_bot")));
            m_changed();
            adopt(parseKeyBytes(profile->value(QLatin1String("public_key"))));
        } else {
            qCWarning(lcConversation).noquote()
                << "ChatProvider: Initialization E2E key fetch exception:" << failure;
            // A failed request does not discard a key already held; the state then stays as it
            // was.
            if (!m_key)
                m_state = State::unknown;
        }
    }
    if (serial == m_keyStepSerial)
        m_keyStep.open();
    m_changed();
}

QCoro::Task<void> ChatPeerKey::waitForKey(ApiClient &api, qint64 peerId, LifeGuard g)
{
    // A loop, because another load can close the gate again before this waiter resumes.
    while (g.alive() && !m_keyStep.isOpen())
        co_await m_keyStep.wait();
    if (!g.current())
        throw ChatError::chatChangedBeforeSending();
    // A peer without a key counts as settled too; only an unknown state needs the request.
    if (m_state != State::unknown)
        co_return;
    co_await load(api, peerId, g);
    if (!g.current())
        throw ChatError::chatChangedBeforeSending();
    if (m_state == State::unknown)
        throw ChatError(
            QStringLiteral("Не удалось получить ключ шифрования собеседника. Сообщение не отправлено."));
}

// An empty key means the peer has none, which lets waitForKey pass, unlike unknown after reset.
void ChatPeerKey::adopt(std::optional<QByteArray> key)
{
    m_key = std::move(key);
    m_state = m_key ? State::known : State::none;
}

void ChatPeerKey::reset()
{
    m_key.reset();
    m_state = State::unknown;
    m_peerIsBot = false;
    m_blockedByThem = false;
    m_blockedByMe = false;
}
