#pragma once

#include "core/async/life_guard.h"
#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QLatin1StringView>

#include <vector>

class ChatProvider;
class FrameRouter;

// The live events of one chat: the frame handlers it registers with the
// socket's frame router (one frame at a time, in arrival order), the peer's
// presence and typing, and the preparation every received or loaded message
// passes (key shares imported, envelopes opened, the result stored). It acts
// on the chat that owns it.
class ChatLiveEvents
{
public:
    explicit ChatLiveEvents(ChatProvider &chat);

    bool peerOnline() const { return m_peerOnline; }
    bool peerTyping() const { return m_peerTyping; }

    // Takes this chat's frame types from the router; a new subscription
    // starts empty (frames queued for an earlier one are not this chat's).
    void subscribe(FrameRouter &router);
    // The chat moves to another conversation: presence and typing are unknown.
    void leaveConversation();

    // The operations of the same names of ChatProvider.
    QCoro::Task<ChatMessage> prepareIncoming(ChatMessage message);
    void onLiveMessage(ChatMessage message);

private:
    using FrameHandler = QCoro::Task<void> (ChatLiveEvents::*)(QJsonObject frame);
    struct FrameHandlerEntry
    {
        QLatin1StringView type;
        FrameHandler handler;
    };
    static const std::vector<FrameHandlerEntry> &frameHandlers();

    QCoro::Task<void> onConnectionStatusFrame(QJsonObject frame);
    QCoro::Task<void> onRequestGroupKeyFrame(QJsonObject frame);
    QCoro::Task<void> onShareGroupKeyFrame(QJsonObject frame);
    QCoro::Task<void> onStatusFrame(QJsonObject frame);
    QCoro::Task<void> onTypingFrame(QJsonObject frame);
    QCoro::Task<void> onDeliveredFrame(QJsonObject frame);
    QCoro::Task<void> onMessageFrame(QJsonObject frame);
    QCoro::Task<void> onEditFrame(QJsonObject frame);
    QCoro::Task<void> onDeleteFrame(QJsonObject frame);
    QCoro::Task<void> onMessageChangeFrame(QJsonObject frame);
    QCoro::Task<void> onReadFrame(QJsonObject frame);
    QCoro::Task<void> clearPeerTypingLater(quint64 serial, LifeGuard guard);
    QCoro::Task<void> loadSmartReplies(QString text, LifeGuard guard);
    bool isOfThisChat(const QJsonObject &frame) const;
    ChatMessage *listedMessage(const QJsonObject &frame);

    ChatProvider &m_chat;
    bool m_peerOnline = false;
    bool m_peerTyping = false;
    quint64 m_typingSerial = 0;
};
