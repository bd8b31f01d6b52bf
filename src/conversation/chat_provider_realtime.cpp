// Live events of the socket and the preparation that every received or
// loaded message passes: key shares imported, envelopes opened, the result
// stored.
#include "conversation/chat_provider.h"

#include "conversation/conversation_log.h"
#include "conversation/message_rows.h"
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

#include <QDebug>

namespace {

// Applies socket frames to the open chat: its message list, the stored copies and what is known of
// the peer. One table maps frame types to handlers; subscribeSocket registers it with the router,
// and onSocketEvent runs a single frame through the same table. A new message goes from
// onMessageFrame through prepareIncoming, which imports keys, opens envelopes and stores the
// record, to onLiveMessage, which lists and acknowledges it. The provider may be gone or show
// another chat after a wait, so a guard taken beforehand decides whether its state may still be
// changed.
const QString kGroupKeyReceived = QStringLiteral("🔑 [Ключи шифрования группы успешно получены]");

// A free coroutine that owns the frame and knows only the socket, so a detached send does not
// depend on the provider that started it.
QCoro::Task<void> sendOver(SocketProvider *socket, QJsonObject frame)
{
    co_await socket->send(std::move(frame));
}

// An absent field and an explicit JSON null count as the same; 0, false and an empty text are
// values.
bool isNone(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Keeps "no text" apart from an empty text, so that a missing rich text is not turned into an
// empty one.
std::optional<QString> textOrNone(const QJsonValue &value)
{
    if (isNone(value))
        return std::nullopt;
    return json::toText(value);
}

} // namespace

// The type is a view that owns no characters: it must point at constants that live as long as the
// static table.
struct ChatProvider::FrameHandlerEntry
{
    QLatin1StringView type;
    FrameHandler handler;
};

// Built at the first call and shared by all providers, since it holds member pointers and no
// instance. A frame type without an entry here is neither subscribed to nor dispatched.
const std::vector<ChatProvider::FrameHandlerEntry> &ChatProvider::frameHandlers()
{
    static const std::vector<FrameHandlerEntry> handlers {
        { frame_type::kConnectionStatus, &ChatProvider::onConnectionStatusFrame },
        { frame_type::kRequestGroupKey, &ChatProvider::onRequestGroupKeyFrame },
        { frame_type::kShareGroupKey, &ChatProvider::onShareGroupKeyFrame },
        { frame_type::kStatus, &ChatProvider::onStatusFrame },
        { frame_type::kTyping, &ChatProvider::onTypingFrame },
        { frame_type::kDelivered, &ChatProvider::onDeliveredFrame },
        { frame_type::kMessage, &ChatProvider::onMessageFrame },
        { frame_type::kEditMessage, &ChatProvider::onEditFrame },
        { frame_type::kDeleteMessage, &ChatProvider::onDeleteFrame },
        { frame_type::kPinMessage, &ChatProvider::onMessageChangeFrame },
        { frame_type::kReaction, &ChatProvider::onMessageChangeFrame },
        { frame_type::kPollUpdate, &ChatProvider::onMessageChangeFrame },
        { frame_type::kRead, &ChatProvider::onReadFrame },
    };
    return handlers;
}

void ChatProvider::subscribeSocket()
{
    if (m_disposed)
        return;
    FrameRouter &router = m_socket.frames();
    // A new subscription starts empty: frames queued for an earlier one are not ours.
    router.unsubscribe(this);
    FrameRouter::Subscription subscription = router.subscribe(this);
    for (const FrameHandlerEntry &entry : frameHandlers()) {
        const FrameHandler handler = entry.handler;
        // The lambda is no coroutine, it only returns the handler's task. Its captures may
        // therefore go away while the handler runs, but the provider behind "this" may not.
        subscription.on(
            entry.type, [this, handler](QJsonObject frame) { return (this->*handler)(std::move(frame)); });
    }
}

// Awaits the handler, so an exception thrown there reaches the caller. A frame of an unknown type
// is ignored.
QCoro::Task<void> ChatProvider::onSocketEvent(QJsonObject frame)
{
    if (m_disposed)
        co_return;
    const QString type = frame.value(QLatin1String("type")).toString();
    for (const FrameHandlerEntry &entry : frameHandlers()) {
        if (entry.type == type) {
            co_await (this->*entry.handler)(std::move(frame));
            co_return;
        }
    }
}

void ChatProvider::sendFrame(QJsonObject frame)
{
    startDetached(sendOver(&m_socket, std::move(frame)), QStringLiteral("sending a frame"));
}

// Returns -1 when nothing matches. The index holds only until the list changes, so it has to be
// looked up again after a wait.
int ChatProvider::indexOfMessage(qint64 id) const
{
    for (int i = 0; i < m_messageList.size(); ++i) {
        if (m_messageList.at(i).id() == id)
            return i;
    }
    return -1;
}

// The pointer leads into m_messageList and is valid only until the list changes: use it before any
// wait. It is null for a missing id as well as for a message that is not listed.
ChatMessage *ChatProvider::listedMessage(const QJsonObject &frame)
{
    const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
    if (!id)
        return nullptr;
    const int index = indexOfMessage(*id);
    return index >= 0 ? &m_messageList[index] : nullptr;
}

bool ChatProvider::isFrameOfThisChat(const QJsonObject &frame) const
{
    // The test of m_groupId comes first because two empty optionals compare equal: a frame without
    // a group would otherwise match a group chat whose id is not set.
    if (m_isGroup)
        return m_groupId && json::optInt(frame, QLatin1StringView("group_id")) == m_groupId;
    // A group message can come from the peer too, so a frame that names a group is never one of
    // the direct chat.
    if (!isNone(frame.value(QLatin1String("group_id"))))
        return false;
    const std::optional<qint64> sender = json::optInt(frame, QLatin1StringView("sender_id"));
    const std::optional<qint64> receiver = json::optInt(frame, QLatin1StringView("receiver_id"));
    // Either direction counts. With the user 7 and the peer 9, frames from 9 to 7 and from 7 to 9
    // match, one from 9 to 3 does not.
    return (sender == m_peerId && receiver == m_myId) || (sender == m_myId && receiver == m_peerId);
}

bool ChatProvider::acceptsServerRecord(const QJsonObject &record, const char *source) const
{
    // Only a positive whole number is a server's id: a text, a fraction or a
    // negative one (which would pass for a local copy) is none.
    const QJsonValue id = record.value(QLatin1String("id"));
    if (!id.isDouble() || json::toInt(id).value_or(0) <= 0) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("ChatProvider: a message of the %1 without a usable id is dropped")
                   .arg(QLatin1String(source));
        return false;
    }
    if (!isFrameOfThisChat(record)) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("ChatProvider: message %1 of the %2 is not of this chat and is dropped")
                   .arg(json::toText(id), QLatin1String(source));
        return false;
    }
    // In a group chat, true also means that m_groupId is set; onMessageFrame relies on this when
    // it dereferences it.
    return true;
}

QCoro::Task<void> ChatProvider::onConnectionStatusFrame(QJsonObject frame)
{
    // Messages may have been missed while offline. The resync runs detached, so the handler does
    // not wait for the page.
    if (json::isTrue(frame.value(QLatin1String("connected"))))
        startDetached(resyncAfterReconnect(), QStringLiteral("resync"));
    // Nothing is awaited here; the co_return is what makes this function a coroutine.
    co_return;
}

QCoro::Task<void> ChatProvider::onRequestGroupKeyFrame(QJsonObject frame)
{
    if (m_groupKeys)
        co_await m_groupKeys->onRequestGroupKey(frame, m_myId, &m_socket);
}

QCoro::Task<void> ChatProvider::onShareGroupKeyFrame(QJsonObject frame)
{
    if (!m_groupKeys)
        co_return;
    const Guard g = guard();
    const std::optional<qint64> groupId = json::optInt(frame, QLatin1StringView("group_id"));
    // The callback may run after the provider has gone, so it checks alive before it touches any
    // member. The flag needs more: the chat must be unchanged and the shared key must belong to
    // its group.
    co_await m_groupKeys->onShareGroupKey(frame, m_myId, [this, g, groupId](QByteArray) {
        if (!g.alive())
            return;
        if (g.current() && groupId == m_groupId)
            m_groupKeyKnown = true;
        notifyIfAlive();
    });
}

QCoro::Task<void> ChatProvider::onStatusFrame(QJsonObject frame)
{
    // Only the peer's own presence: the frame names whom it is about.
    if (!m_isGroup && json::optInt(frame, QLatin1StringView("user_id")) == m_peerId) {
        m_peerOnline = json::isTrue(frame.value(QLatin1String("is_online")));
        notifyIfAlive();
    }
    co_return;
}

QCoro::Task<void> ChatProvider::onDeliveredFrame(QJsonObject frame)
{
    // Only a receipt between the user and the peer (or of this group).
    if (!isFrameOfThisChat(frame))
        co_return;
    // A message that is not listed, such as one of an older page, is left alone, in the store too.
    if (ChatMessage *message = listedMessage(frame)) {
        message->setStatus(QString::fromLatin1(ChatMessage::kStatusDelivered));
        m_store.save(*message);
        notifyIfAlive();
    }
}

QCoro::Task<void> ChatProvider::onDeleteFrame(QJsonObject frame)
{
    // A frame either names one message or clears a whole conversation. An id that is present but
    // no integer throws instead of passing for an absent one.
    if (!isNone(frame.value(QLatin1String("message_id")))) {
        const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
        if (!id)
            throw std::invalid_argument("\"message_id\" is no integer");
        m_messageList.removeIf([&](const ChatMessage &message) { return message.id() == id; });
        // Not tied to the list: the stored copy goes even when the message belongs to a chat that
        // is not open.
        m_store.deleteMessage(*id);
        notifyIfAlive();
    } else if (!isNone(frame.value(QLatin1String("all_with_user_id")))) {
        // The conversation with this peer was cleared; the stored copies
        // stay until the server says otherwise.
        if (!m_isGroup && json::optInt(frame, QLatin1StringView("all_with_user_id")) == m_peerId) {
            m_messageList.clear();
            notifyIfAlive();
        }
    }
    co_return;
}

QCoro::Task<void> ChatProvider::onMessageChangeFrame(QJsonObject frame)
{
    ChatMessage *message = listedMessage(frame);
    if (!message)
        co_return;
    const QString type = frame.value(QLatin1String("type")).toString();
    QJsonObject &record = message->json();
    if (type == frame_type::kPinMessage) {
        // The frame may carry a boolean or the number 1; the record always keeps 1 or 0.
        record.insert(
            QStringLiteral("is_pinned"), json::isTrueOrOne(frame.value(QLatin1String("is_pinned"))) ? 1 : 0);
    } else if (type == frame_type::kReaction) {
        record.insert(QStringLiteral("reactions"), frame.value(QLatin1String("reactions")));
    } else {
        // The handler table sends just three types here, so what is left is the poll update. A
        // further type routed here would need its own branch.
        record.insert(QStringLiteral("poll_votes"), frame.value(QLatin1String("poll_votes")));
    }
    m_store.save(*message);
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::onReadFrame(QJsonObject frame)
{
    // The peer read what the user sent: from the user to the peer, this chat only.
    if (m_isGroup || !isFrameOfThisChat(frame)
        || json::optInt(frame, QLatin1StringView("receiver_id")) != m_peerId)
        co_return;
    // The frame is not asked for message ids: one receipt marks all listed messages of the user as
    // read.
    for (ChatMessage &message : m_messageList) {
        if (message.senderId() == m_myId)
            message.json().insert(QStringLiteral("is_read"), 1);
    }
    notifyIfAlive();
}

void ChatProvider::markShownAsRead(const QSet<qint64> &ids)
{
    bool changed = false;
    for (ChatMessage &message : m_messageList) {
        if (!ids.contains(message.id().value_or(0)) || !MessageRows::isUnread(message, m_myId))
            continue;
        message.json().insert(QStringLiteral("is_read"), 1);
        changed = true;
    }
    if (changed)
        notifyIfAlive();
}

QCoro::Task<void> ChatProvider::onTypingFrame(QJsonObject frame)
{
    // A typing frame of this chat comes from the peer and is addressed to us;
    // the peer typing in a group says nothing about this chat.
    if (m_isGroup || json::optInt(frame, QLatin1StringView("sender_id")) != m_peerId
        || json::optInt(frame, QLatin1StringView("receiver_id")) != m_myId)
        co_return;
    m_peerTyping = json::isTrue(frame.value(QLatin1String("is_typing")));
    notifyIfAlive();
    // Each typing frame makes earlier timers void. If frames raise the serial to 5 and then 6,
    // timer 5 wakes, sees 6 and does nothing; only timer 6 clears the sign.
    const quint64 serial = ++m_typingSerial;
    if (m_peerTyping)
        startDetached(clearPeerTypingLater(serial, guard()), QStringLiteral("the typing timer"));
}

QCoro::Task<void> ChatProvider::clearPeerTypingLater(quint64 serial, Guard g)
{
    co_await clock().sleep(std::chrono::milliseconds(kTypingClearMs));
    // The guard is asked first, since m_typingSerial may not be read once the provider is gone.
    if (g.current() && serial == m_typingSerial)
        clearPeerTyping();
}

void ChatProvider::clearPeerTyping()
{
    m_peerTyping = false;
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::onMessageFrame(QJsonObject frame)
{
    if (!acceptsServerRecord(frame, "live frame"))
        co_return;
    const Guard g = guard();
    // The type belongs to the frame, not the message; what remains is the record that gets stored.
    frame.remove(QStringLiteral("type"));
    const ChatMessage message(frame);
    // A message of another topic is still prepared, so that its keys are imported and it is
    // stored, but it is neither listed nor marked as read.
    if (m_isGroup && message.topicId() != m_topicId) {
        co_await prepareIncoming(message);
        co_return;
    }
    ApiClient &api = m_api;
    if (m_isGroup)
        startDetached(api.markGroupRead(*m_groupId), QStringLiteral("the read mark"));
    else if (m_peerId != m_myId && message.senderId() != m_myId)
        startDetached(api.markRead(m_peerId), QStringLiteral("the read mark"));
    const ChatMessage prepared = co_await prepareIncoming(message);
    // After a switch of chat the message is not listed here; prepareIncoming has stored it
    // already.
    if (g.current())
        onLiveMessage(prepared);
}

void ChatProvider::onLiveMessage(ChatMessage message)
{
    // A history page may have listed the message while it was being prepared. A duplicate gets no
    // second row and no receipt.
    if (indexOfMessage(message.id().value_or(0)) >= 0)
        return;
    m_messageList.append(message);
    m_peerTyping = false;
    if (message.senderId() != m_myId) {
        // The assistant reads the text on the server: never of a sealed chat.
        if (message.messageType() == QLatin1String(ChatMessage::kTypeText) && !sealsTexts())
            startDetached(loadSmartReplies(message.text(), guard()), QStringLiteral("smart replies"));
        // The receipt travels the other way: the user is its sender and the author of the message
        // its receiver.
        sendFrame(QJsonObject {
            { QStringLiteral("type"), QString(frame_type::kDeliveredAck) },
            { QStringLiteral("message_id"), message.json().value(QLatin1String("id")) },
            { QStringLiteral("sender_id"), m_myId },
            { QStringLiteral("receiver_id"), message.senderId() },
        });
    }
    notifyIfAlive();
    scrollToBottomSoon();
}

QCoro::Task<void> ChatProvider::loadSmartReplies(QString text, Guard g)
{
    if (text.isEmpty())
        co_return;
    ApiRequest request;
    request.path = QStringLiteral("/ai/smart-replies");
    request.body = QJsonObject { { QStringLiteral("text"), text } };
    QStringList replies;
    try {
        const QJsonValue answer = co_await m_api.send(std::move(request));
        // An answer of another shape turns into an empty object or array here, so the loop simply
        // finds no replies.
        for (const QJsonValue &reply : answer.toObject().value(QLatin1String("replies")).toArray()) {
            if (reply.isString())
                replies.append(reply.toString());
        }
    } catch (const std::exception &) {
        // No suggestions, then.
    }
    if (!g.current())
        co_return;
    // Also reached after a failed request: the empty list then replaces suggestions made for an
    // earlier message.
    m_smartReplies = replies;
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::onEditFrame(QJsonObject frame)
{
    const Guard g = guard();
    const std::optional<qint64> id = json::optInt(frame, QLatin1StringView("message_id"));
    // Checked before any decryption, so edits of messages that are not listed cost nothing.
    if (!id || indexOfMessage(*id) < 0)
        co_return;
    // Fetched before the first wait, like the managers below: afterwards the provider may be gone
    // and its members out of reach.
    Clock &delay = clock();
    QString text = json::toText(frame.value(QLatin1String("new_text")));
    std::optional<QString> rich = textOrNone(frame.value(QLatin1String("rich_text")));

    if (!m_isGroup && m_peerPublicKey) {
        E2eeManager &e2ee = m_e2ee;
        // A copy, because a new key may be adopted while the text is being opened.
        const QByteArray key = *m_peerPublicKey;
        // What cannot be opened is kept as it came.
        try {
            text = co_await e2ee.decryptEditedText(text, key);
        } catch (const std::exception &) { }
        // Has its own try, so a text that cannot be opened does not keep the rich text from being
        // opened. When a call throws, the assignment is skipped and the old value stands.
        if (rich) {
            try {
                rich = co_await e2ee.decryptEditedText(*rich, key);
            } catch (const std::exception &) { }
        }
    } else if (m_isGroup && m_groupId && m_groupKeys) {
        GroupE2eeManager &groups = *m_groupKeys;
        const qint64 groupId = *m_groupId;
        const qint64 myId = m_myId;
        SocketProvider *socket = &m_socket;
        // Only texts with the group prefix are opened; plain ones pass unchanged.
        if (text.startsWith(kGroupEnvelopePrefix))
            text = co_await groups.decryptGroupMessage(groupId, myId, text, socket);
        if (rich && rich->startsWith(kGroupEnvelopePrefix))
            rich = co_await groups.decryptGroupMessage(groupId, myId, *rich, socket);
    }

    co_await delay.sleep(std::chrono::milliseconds(kEditDelayMs));
    if (!g.current())
        co_return;
    // Looked up again, since rows may have moved during the waits: a message at 3 is at 2 once an
    // earlier one is deleted, or it is gone itself.
    const int index = indexOfMessage(*id);
    if (index < 0)
        co_return;
    ChatMessage &message = m_messageList[index];
    message.json().insert(QStringLiteral("text"), text);
    // Without a new rich text an explicit null is written, so the one from before the edit does
    // not outlive it.
    message.json().insert(
        QStringLiteral("rich_text"), rich ? QJsonValue(*rich) : QJsonValue(QJsonValue::Null));
    message.json().insert(QStringLiteral("is_edited"), 1);
    m_store.save(message);
    notifyIfAlive();
}

// Works on its own copy and returns it ready to show. System, group and direct messages take
// separate paths, each ending with a save. That save does not ask the guard: the record belongs in
// the store even if the user has left the chat, while the key state of the provider changes only
// under a current guard.
QCoro::Task<ChatMessage> ChatProvider::prepareIncoming(ChatMessage message)
{
    const Guard g = guard();
    const Conversation c = conversation();
    MessageStoreService &store = m_store;
    QJsonObject &record = message.json();

    // These messages are taken as they come, with no attempt to open them.
    if (message.senderId() == systemAccountId
        || message.messageType() == QLatin1String(ChatMessage::kTypeSystemEvent)) {
        store.save(message);
        co_return message;
    }

    if (const std::optional<qint64> groupId = message.groupId()) {
        if (m_groupKeys) {
            GroupE2eeManager &groups = *m_groupKeys;
            SocketProvider *socket = &m_socket;
            QString text = json::textOr(record, QLatin1StringView("text"));
            // Key envelopes come first: the import replaces the text, and the check for a sealed
            // message below then looks at the result.
            if (text.trimmed().startsWith(kGroupKeyEnvelopePrefix)) {
                text = co_await groups.importKeyMessage(record);
                record.insert(QStringLiteral("text"), text);
                // The key counts as known only if the import returned exactly this text, so the
                // constant must stay identical to what importKeyMessage reports on success.
                if (text == kGroupKeyReceived && g.current() && groupId == m_groupId)
                    m_groupKeyKnown = true;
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
        // Also reached without a group key manager; an envelope is then stored as it came.
        store.save(message);
        co_return message;
    }

    ApiClient &api = m_api;
    E2eeManager &e2ee = m_e2ee;
    const qint64 sender = message.senderId();
    // Only the peer's own profile may name the key of this chat.
    const bool fromPeer = !c.isGroup && sender == c.peerId && sender != c.myId;
    std::optional<QByteArray> key = m_peerPublicKey;
    // The profile is fetched only when no key is known and the peer wrote the message; the user's
    // own messages never trigger it.
    if (!key && fromPeer) {
        try {
            const QJsonObject profile = co_await api.getPeerProfile(sender);
            key = parseKeyBytes(profile.value(QLatin1String("public_key")));
            // Another message may have brought a key during the wait. That one is kept for the
            // chat, while the key fetched here still serves to open this message.
            if (key && g.current() && !m_peerPublicKey)
                adoptPeerKey(key);
        } catch (const std::exception &) {
            // The text stays sealed until a later load finds the key.
        }
    }
    try {
        const IncomingText text = co_await e2ee.decryptIncomingText(
            textOrNone(record.value(QLatin1String("text"))), key, sender, c.myId);
        record.insert(QStringLiteral("text"), text.displayText);
        // A replacement key is used at once for the rich text below, even after a switch of chat.
        // The provider adopts it only while the guard is current, and only from the peer.
        if (text.replacementPeerKey && fromPeer) {
            key = text.replacementPeerKey;
            if (g.current())
                adoptPeerKey(key);
        }
        const IncomingText rich = co_await e2ee.decryptIncomingText(
            textOrNone(record.value(QLatin1String("rich_text"))), key, sender, c.myId);
        record.insert(QStringLiteral("rich_text"), rich.displayText);
        if (rich.replacementPeerKey && fromPeer && g.current())
            adoptPeerKey(rich.replacementPeerKey);
    } catch (const std::exception &) {
        // A failure does not lose the message: it is still stored and returned, with the
        // placeholder as its text.
        record.insert(QStringLiteral("text"), encryptedMessagePlaceholder());
    }
    store.save(message);
    co_return message;
}
