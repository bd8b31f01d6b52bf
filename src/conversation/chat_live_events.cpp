/*
 * Turns the socket's frames into changes of the open chat. The frames are matched by conversation,
 * by peer or by a listed message id, and what passes changes the list, the store or the presence
 * flags before the chat is told. A new message goes from onMessageFrame through prepareIncoming,
 * which handles keys and envelopes and stores the result, to onLiveMessage, which lists and
 * acknowledges it. The handlers are coroutines and the user may switch chats while one waits, so
 * code that writes chat state after a wait first asks a LifeGuard taken before it.
 */
#include "conversation/chat_live_events.h"

#include "conversation/chat_provider.h"
#include "core/async/clock.h"
#include "core/net/api_client.h"
#include "core/net/frame_router.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "core/store/message_store_service.h"
#include "security/e2ee_manager.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/group_e2ee_manager.h"
#include "security/key_format.h"

#include <QJsonArray>

namespace {

// Compared for equality with what importKeyMessage returns: prepareIncoming marks the group key as
// known only on an exact match, so a changed wording here alone would leave that flag unset.
const QString kGroupKeyReceived = QStringLiteral("🔑 [Ключи шифрования группы успешно получены]");

bool isNone(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Keeps "no text" apart from an empty one: null or a missing key gives nullopt, while "" gives an
// empty string. Callers can then write null back for a rich text that was never there.
std::optional<QString> textOrNone(const QJsonValue &value)
{
    if (isNone(value))
        return std::nullopt;
    return json::toText(value);
}

} // namespace

ChatLiveEvents::ChatLiveEvents(ChatProvider &chat)
    : m_chat(chat)
{ }

// Built once and shared by all chats, since it holds member pointers and no object. Pin, reaction
// and poll frames share one handler, which tells them apart by the frame's own type.
const std::vector<ChatLiveEvents::FrameHandlerEntry> &ChatLiveEvents::frameHandlers()
{
    static const std::vector<FrameHandlerEntry> handlers {
        { frame_type::kConnectionStatus, &ChatLiveEvents::onConnectionStatusFrame },
        { frame_type::kRequestGroupKey, &ChatLiveEvents::onRequestGroupKeyFrame },
        { frame_type::kShareGroupKey, &ChatLiveEvents::onShareGroupKeyFrame },
        { frame_type::kStatus, &ChatLiveEvents::onStatusFrame },
        { frame_type::kTyping, &ChatLiveEvents::onTypingFrame },
        { frame_type::kDelivered, &ChatLiveEvents::onDeliveredFrame },
        { frame_type::kMessage, &ChatLiveEvents::onMessageFrame },
        { frame_type::kEditMessage, &ChatLiveEvents::onEditFrame },
        { frame_type::kDeleteMessage, &ChatLiveEvents::onDeleteFrame },
        { frame_type::kPinMessage, &ChatLiveEvents::onMessageChangeFrame },
        { frame_type::kReaction, &ChatLiveEvents::onMessageChangeFrame },
        { frame_type::kPollUpdate, &ChatLiveEvents::onMessageChangeFrame },
        { frame_type::kRead, &ChatLiveEvents::onReadFrame },
    };
    return handlers;
}

void ChatLiveEvents::subscribe(FrameRouter &router)
{
    // The chat is the subscriber: its end drops what is queued for it.
    router.unsubscribe(&m_chat);
    FrameRouter::Subscription subscription = router.subscribe(&m_chat);
    for (const FrameHandlerEntry &entry : frameHandlers()) {
        // The lambda is no coroutine itself: it only starts the member coroutine, which owns its
        // frame by value. The frame thus outlives every suspension of the handler.
        const FrameHandler handler = entry.handler;
        subscription.on(
            entry.type, [this, handler](QJsonObject frame) { return (this->*handler)(std::move(frame)); });
    }
}

void ChatLiveEvents::leaveConversation()
{
    // A typing timer may still be asleep for the old conversation. With the serial moved on it
    // finds itself outdated and leaves the new peer's flag alone.
    ++m_typingSerial;
    m_peerTyping = false;
    m_peerOnline = false;
}

bool ChatLiveEvents::isOfThisChat(const QJsonObject &frame) const
{
    return ChatHistory::isOfConversation(frame, m_chat.conversation());
}

// Null when the id is missing, no integer or not listed. The pointer leads into the list itself,
// so use it before the next co_await or change of the list; onEditFrame looks its message up again
// for that reason.
ChatMessage *ChatLiveEvents::listedMessage(const QJsonObject &frame)
{
    const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
    return id ? m_chat.m_history.find(*id) : nullptr;
}

QCoro::Task<void> ChatLiveEvents::onConnectionStatusFrame(QJsonObject frame)
{
    // Runs detached, so that this handler ends at once and the frames behind it need not wait for
    // the whole resync. A frame that reports a lost connection changes nothing here.
    if (json::isTrue(frame.value(QLatin1String("connected"))))
        m_chat.startDetached(m_chat.resyncAfterReconnect(), QStringLiteral("resync"));
    co_return;
}

QCoro::Task<void> ChatLiveEvents::onRequestGroupKeyFrame(QJsonObject frame)
{
    if (m_chat.m_groupKeys)
        co_await m_chat.m_groupKeys->onRequestGroupKey(frame, m_chat.m_myId, &m_chat.m_socket);
}

QCoro::Task<void> ChatLiveEvents::onShareGroupKeyFrame(QJsonObject frame)
{
    if (!m_chat.m_groupKeys)
        co_return;
    const LifeGuard g = m_chat.guard();
    const std::optional<qint64> groupId = json::optInt(frame, QLatin1StringView("group_id"));
    ChatProvider *chat = &m_chat;
    // The callback asks alive() before it touches the chat at all, and current() before it sets
    // the flag. A share for another group still notifies, but must not mark the open group's key
    // as known.
    co_await m_chat.m_groupKeys->onShareGroupKey(frame, m_chat.m_myId, [chat, g, groupId](QByteArray) {
        if (!g.alive())
            return;
        if (g.current() && groupId == chat->m_groupId)
            chat->m_groupKeyKnown = true;
        chat->notifyIfAlive();
    });
}

QCoro::Task<void> ChatLiveEvents::onStatusFrame(QJsonObject frame)
{
    // Only the peer's own presence: the frame names whom it is about.
    if (!m_chat.m_isGroup && json::optInt(frame, QLatin1StringView("user_id")) == m_chat.m_peerId) {
        m_peerOnline = json::isTrue(frame.value(QLatin1String("is_online")));
        m_chat.notifyIfAlive();
    }
    co_return;
}

QCoro::Task<void> ChatLiveEvents::onDeliveredFrame(QJsonObject frame)
{
    // Only a receipt between the user and the peer (or of this group).
    if (!isOfThisChat(frame))
        co_return;
    if (ChatMessage *message = listedMessage(frame)) {
        message->setStatus(QString::fromLatin1(ChatMessage::kStatusDelivered));
        m_chat.m_store.save(*message);
        m_chat.notifyIfAlive();
    }
}

QCoro::Task<void> ChatLiveEvents::onDeleteFrame(QJsonObject frame)
{
    // A message_id decides first; only when it is missing or null is all_with_user_id looked at.
    // An id of the wrong type throws before anything is removed, rather than passing for a request
    // to clear the chat.
    if (!isNone(frame.value(QLatin1String("message_id")))) {
        const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
        if (!id)
            throw std::invalid_argument("\"message_id\" is no integer");
        m_chat.m_history.remove(*id);
        // Done whether or not the message was listed: a stored copy can belong to an older page or
        // to another conversation.
        m_chat.m_store.deleteMessage(*id);
        m_chat.notifyIfAlive();
    } else if (!isNone(frame.value(QLatin1String("all_with_user_id")))) {
        // The conversation with this peer was cleared; the stored copies
        // stay until the server says otherwise.
        if (!m_chat.m_isGroup && json::optInt(frame, QLatin1StringView("all_with_user_id")) == m_chat.m_peerId) {
            m_chat.m_history.clear();
            m_chat.notifyIfAlive();
        }
    }
    co_return;
}

QCoro::Task<void> ChatLiveEvents::onMessageChangeFrame(QJsonObject frame)
{
    ChatMessage *message = listedMessage(frame);
    if (!message)
        co_return;
    const QString type = frame.value(QLatin1String("type")).toString();
    // A reference into the listed message, so the inserts below show in the list and in the saved
    // copy alike. Nothing suspends between the lookup and the save, which keeps it valid.
    QJsonObject &record = message->json();
    if (type == frame_type::kPinMessage) {
        record.insert(
            QStringLiteral("is_pinned"), json::isTrueOrOne(frame.value(QLatin1String("is_pinned"))) ? 1 : 0);
    } else if (type == frame_type::kReaction) {
        record.insert(QStringLiteral("reactions"), frame.value(QLatin1String("reactions")));
    } else {
        // Only the poll update is left here, going by the types frameHandlers ties to this
        // handler. A new type added there needs its own branch, or it would overwrite poll_votes.
        record.insert(QStringLiteral("poll_votes"), frame.value(QLatin1String("poll_votes")));
    }
    m_chat.m_store.save(*message);
    m_chat.notifyIfAlive();
}

QCoro::Task<void> ChatLiveEvents::onReadFrame(QJsonObject frame)
{
    // The peer read what the user sent: from the user to the peer, this chat only.
    if (m_chat.m_isGroup || !isOfThisChat(frame)
        || json::optInt(frame, QLatin1StringView("receiver_id")) != m_chat.m_peerId)
        co_return;
    for (ChatMessage &message : m_chat.m_history.all()) {
        if (message.senderId() == m_chat.m_myId)
            message.json().insert(QStringLiteral("is_read"), 1);
    }
    m_chat.notifyIfAlive();
}

QCoro::Task<void> ChatLiveEvents::onTypingFrame(QJsonObject frame)
{
    // A typing frame of this chat comes from the peer and is addressed to us;
    // the peer typing in a group says nothing about this chat.
    if (m_chat.m_isGroup || json::optInt(frame, QLatin1StringView("sender_id")) != m_chat.m_peerId
        || json::optInt(frame, QLatin1StringView("receiver_id")) != m_chat.m_myId)
        co_return;
    m_peerTyping = json::isTrue(frame.value(QLatin1String("is_typing")));
    m_chat.notifyIfAlive();
    // Each accepted frame makes the earlier timers outdated, also one that says typing has
    // stopped. With frames 1 and 2 both "typing", timer 1 wakes, sees serial 2 and returns; only
    // timer 2 clears the flag, a full kTypingClearMs after the last frame.
    const quint64 serial = ++m_typingSerial;
    if (m_peerTyping)
        m_chat.startDetached(clearPeerTypingLater(serial, m_chat.guard()), QStringLiteral("the typing timer"));
}

QCoro::Task<void> ChatLiveEvents::clearPeerTypingLater(quint64 serial, LifeGuard g)
{
    co_await m_chat.clock().sleep(std::chrono::milliseconds(ChatProvider::kTypingClearMs));
    if (!g.current() || serial != m_typingSerial)
        co_return;
    m_peerTyping = false;
    m_chat.notifyIfAlive();
}

QCoro::Task<void> ChatLiveEvents::onMessageFrame(QJsonObject frame)
{
    if (!ChatHistory::acceptsServerRecord(frame, m_chat.conversation(), "live frame"))
        co_return;
    const LifeGuard g = m_chat.guard();
    // The frame doubles as the message record; its type names the frame and is no part of the
    // message that gets stored.
    frame.remove(QStringLiteral("type"));
    const ChatMessage message(frame);
    // Another topic of the same group: the message is opened and stored, so that it is there when
    // that topic is shown, but it is neither listed nor marked as read.
    if (m_chat.m_isGroup && message.topicId() != m_chat.topicId()) {
        co_await prepareIncoming(message);
        co_return;
    }
    ApiClient &api = m_chat.m_api;
    // In a one-to-one chat only the peer's messages are marked, so neither our own echoed ones nor
    // the chat with oneself cause a request. The mark runs detached and does not hold up the
    // message.
    if (m_chat.m_isGroup)
        m_chat.startDetached(api.markGroupRead(*m_chat.m_groupId), QStringLiteral("the read mark"));
    else if (m_chat.m_peerId != m_chat.m_myId && message.senderId() != m_chat.m_myId)
        m_chat.startDetached(api.markRead(m_chat.m_peerId), QStringLiteral("the read mark"));
    const ChatMessage prepared = co_await prepareIncoming(message);
    // prepareIncoming has stored the message by now even if the chat moved on; only the listing
    // depends on the same conversation still being open.
    if (g.current())
        onLiveMessage(prepared);
}

void ChatLiveEvents::onLiveMessage(ChatMessage message)
{
    ChatProvider &chat = m_chat;
    // The same message can arrive twice, or be on a page loaded while it was being prepared. A
    // listed id ends here, with no second entry and no second receipt.
    if (chat.m_history.indexOf(message.id().value_or(0)) >= 0)
        return;
    chat.m_history.append(message);
    m_peerTyping = false;
    if (message.senderId() != chat.m_myId) {
        // The assistant reads the text on the server: never of a sealed chat.
        if (message.messageType() == QLatin1String(ChatMessage::kTypeText) && !chat.sealsTexts())
            chat.startDetached(loadSmartReplies(message.text(), chat.guard()), QStringLiteral("smart replies"));
        // The receipt goes back to the author, so the roles are turned round: we are its sender
        // and the author of the message is its receiver.
        chat.sendFrame(QJsonObject {
            { QStringLiteral("type"), QString(frame_type::kDeliveredAck) },
            { QStringLiteral("message_id"), message.json().value(QLatin1String("id")) },
            { QStringLiteral("sender_id"), chat.m_myId },
            { QStringLiteral("receiver_id"), message.senderId() },
        });
    }
    chat.notifyIfAlive();
    chat.scrollToBottomSoon();
}

QCoro::Task<void> ChatLiveEvents::loadSmartReplies(QString text, LifeGuard g)
{
    if (text.isEmpty())
        co_return;
    ApiRequest request;
    request.path = QStringLiteral("/ai/smart-replies");
    request.body = QJsonObject { { QStringLiteral("text"), text } };
    QStringList replies;
    try {
        const QJsonValue answer = co_await m_chat.m_api.send(std::move(request));
        for (const QJsonValue &reply : answer.toObject().value(QLatin1String("replies")).toArray()) {
            if (reply.isString())
                replies.append(reply.toString());
        }
    } catch (const std::exception &) {
        // No suggestions, then.
    }
    // A failed request arrives here with an empty list, which replaces the suggestions made for an
    // earlier message. An answer for a conversation already left is dropped.
    if (!g.current())
        co_return;
    m_chat.m_smartReplies = replies;
    m_chat.notifyIfAlive();
}

QCoro::Task<void> ChatLiveEvents::onEditFrame(QJsonObject frame)
{
    const LifeGuard g = m_chat.guard();
    const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
    if (!id || m_chat.m_history.indexOf(*id) < 0)
        co_return;
    // Taken before the first suspension, like the key and the managers below: until the guard has
    // been asked after the delay, the code works on these and on its own copies and does not read
    // the chat.
    Clock &delay = m_chat.clock();
    QString text = json::toText(frame.value(QLatin1String("new_text")));
    std::optional<QString> rich = textOrNone(frame.value(QLatin1String("rich_text")));

    if (!m_chat.m_isGroup && m_chat.m_peerKey.key()) {
        E2eeManager &e2ee = m_chat.m_e2ee;
        const QByteArray key = *m_chat.m_peerKey.key();
        // What cannot be opened is kept as it came.
        try {
            text = co_await e2ee.decryptEditedText(text, key);
        } catch (const std::exception &) { }
        // Text and rich text are opened apart, so one that fails does not keep the other sealed.
        if (rich) {
            try {
                rich = co_await e2ee.decryptEditedText(*rich, key);
            } catch (const std::exception &) { }
        }
    } else if (m_chat.m_isGroup && m_chat.m_groupId && m_chat.m_groupKeys) {
        GroupE2eeManager &groups = *m_chat.m_groupKeys;
        const qint64 groupId = *m_chat.m_groupId;
        const qint64 myId = m_chat.m_myId;
        SocketProvider *socket = &m_chat.m_socket;
        if (text.startsWith(kGroupEnvelopePrefix))
            text = co_await groups.decryptGroupMessage(groupId, myId, text, socket);
        if (rich && rich->startsWith(kGroupEnvelopePrefix))
            rich = co_await groups.decryptGroupMessage(groupId, myId, *rich, socket);
    }

    co_await delay.sleep(std::chrono::milliseconds(ChatProvider::kEditDelayMs));
    if (!g.current())
        co_return;
    // The list may have been replaced or the message deleted during the waits, so the lookup made
    // at the start no longer counts.
    ChatMessage *message = m_chat.m_history.find(*id);
    if (!message)
        co_return;
    message->json().insert(QStringLiteral("text"), text);
    message->json().insert(
        QStringLiteral("rich_text"), rich ? QJsonValue(*rich) : QJsonValue(QJsonValue::Null));
    message->json().insert(QStringLiteral("is_edited"), 1);
    m_chat.m_store.save(*message);
    m_chat.notifyIfAlive();
}

QCoro::Task<ChatMessage> ChatLiveEvents::prepareIncoming(ChatMessage message)
{
    // Guard, conversation and pointers are taken before anything suspends. The conversation is a
    // copy: the message is judged by the parties it came in for, even if the chat has moved on.
    // The record refers to this coroutine's own message and stays valid throughout.
    const LifeGuard g = m_chat.guard();
    const ChatConversation c = m_chat.conversation();
    ChatProvider *chat = &m_chat;
    MessageStoreService &store = m_chat.m_store;
    QJsonObject &record = message.json();

    // These are stored as they came, with no attempt to open them.
    if (message.senderId() == ChatProvider::systemAccountId
        || message.messageType() == QLatin1String(ChatMessage::kTypeSystemEvent)) {
        store.save(message);
        co_return message;
    }

    if (const std::optional<qint64> groupId = message.groupId()) {
        if (m_chat.m_groupKeys) {
            GroupE2eeManager &groups = *m_chat.m_groupKeys;
            SocketProvider *socket = &m_chat.m_socket;
            QString text = json::textOr(record, QLatin1StringView("text"));
            // A key share comes first: its text is replaced by the result of the import, and that
            // result is what the envelope check below sees.
            if (text.trimmed().startsWith(kGroupKeyEnvelopePrefix)) {
                text = co_await groups.importKeyMessage(record);
                record.insert(QStringLiteral("text"), text);
                if (text == kGroupKeyReceived && g.current() && groupId == chat->m_groupId)
                    chat->m_groupKeyKnown = true;
            }
            const QString trimmed = text.trimmed();
            if (trimmed.startsWith(kGroupEnvelopePrefix))
                record.insert(QStringLiteral("text"),
                    co_await groups.decryptGroupMessage(*groupId, c.myId, trimmed, socket));
            const std::optional<QString> rich = textOrNone(record.value(QLatin1String("rich_text")));
            if (rich && rich->startsWith(kGroupEnvelopePrefix))
                record.insert(QStringLiteral("rich_text"),
                    co_await groups.decryptGroupMessage(*groupId, c.myId, *rich, socket));
        }
        store.save(message);
        co_return message;
    }

    ApiClient &api = m_chat.m_api;
    E2eeManager &e2ee = m_chat.m_e2ee;
    const qint64 sender = message.senderId();
    // Only the peer's own profile may name the key of this chat.
    const bool fromPeer = !c.isGroup && sender == c.peerId && sender != c.myId;
    std::optional<QByteArray> key = m_chat.m_peerKey.key();
    if (!key && fromPeer) {
        try {
            const QJsonObject profile = co_await api.getPeerProfile(sender);
            key = parseKeyBytes(profile.value(QLatin1String("public_key")));
            // Another load may have adopted a key while the request ran, and that one stays. This
            // message is still opened with the key just fetched.
            if (key && g.current() && !chat->m_peerKey.key())
                chat->m_peerKey.adopt(key);
        } catch (const std::exception &) {
            // The text stays sealed until a later load finds the key.
        }
    }
    try {
        const IncomingText text = co_await e2ee.decryptIncomingText(
            textOrNone(record.value(QLatin1String("text"))), key, sender, c.myId);
        record.insert(QStringLiteral("text"), text.displayText);
        if (text.replacementPeerKey && fromPeer) {
            // The rich text is opened with the new key already. If the text arrives under key A
            // and brings key B, the second call below gets B, even when the chat has moved on and
            // does not adopt it.
            key = text.replacementPeerKey;
            if (g.current())
                chat->m_peerKey.adopt(key);
        }
        const IncomingText rich = co_await e2ee.decryptIncomingText(
            textOrNone(record.value(QLatin1String("rich_text"))), key, sender, c.myId);
        record.insert(QStringLiteral("rich_text"), rich.displayText);
        if (rich.replacementPeerKey && fromPeer && g.current())
            chat->m_peerKey.adopt(rich.replacementPeerKey);
    } catch (const std::exception &) {
        record.insert(QStringLiteral("text"), encryptedMessagePlaceholder());
    }
    store.save(message);
    co_return message;
}
