#pragma once

#include "conversation/pending_attachment.h"
#include "core/async/life_guard.h"
#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ChatProvider;
struct SendMessageRequest;

// The send pipeline of one chat: texts (sealed whenever a key is known),
// edits, files, polls, the pending attachment and the local copies shown
// while a message is on its way. It acts on the chat that owns it: what the
// composer holds, the reply and edit targets, the list.
class ChatSender
{
public:
    explicit ChatSender(ChatProvider &chat);
    ~ChatSender();

    const std::optional<PendingAttachment> &pendingAttachment() const { return m_pendingAttachment; }

    // The operations of the same names of ChatProvider.
    QCoro::Task<void> sendMessage(bool silent, std::optional<QDateTime> scheduledAt);
    QCoro::Task<void> sendMediaMessage(QString caption, QString fileUrl, QString messageType,
        std::optional<QDateTime> scheduledAt, bool silent);
    QCoro::Task<void> sendPoll(
        QString question, QStringList options, bool isAnonymous, bool isQuiz, int correctId);
    QCoro::Task<std::optional<QString>> uploadResumable(QString file, std::function<void(double)> onProgress);
    void attachFile(QString file, QString messageType);
    void clearAttachment();
    void setUploadPaused(bool paused);
    void onUploadProgress(double progress);
    // The chat moves to another conversation: no attachment is pending.
    void leaveConversation() { m_pendingAttachment.reset(); }

    struct Payload
    {
        QString text;
        std::optional<QString> richText;
        // Sealed with a key known at the time: the copy must never go in clear.
        bool sealed = false;
    };
    // A text (and its rich text) sealed for this chat; without a rich text
    // only the text is sealed.
    QCoro::Task<Payload> seal(QString text, std::optional<QString> richText, LifeGuard guard);

private:
    struct PostTarget;
    struct AttachmentSend;

    QCoro::Task<void> sendAttachment(bool silent, std::optional<QDateTime> scheduledAt);
    bool attachmentPending(quint64 serial) const;
    // Static, with what it needs passed in: a message the user sent is
    // posted whether or not its chat is still open.
    static QCoro::Task<void> post(SendMessageRequest request, ChatMessage localCopy, PostTarget target);
    PostTarget postTarget(LifeGuard guard);
    void afterPost(qint64 localId, bool failed, bool stored, const LifeGuard &guard);
    // A request to this chat: to the group or the peer, in the open topic.
    SendMessageRequest requestTo(QString text, QString messageType) const;
    // The same with the composer's choices: the reply, one-time, expiry and schedule.
    SendMessageRequest composedRequest(QString text, QString messageType, std::optional<qint64> replyToId,
        std::optional<QDateTime> scheduledAt) const;
    // The local copy of a request, showing the texts as typed.
    ChatMessage localCopy(const SendMessageRequest &request, QString text, std::optional<QString> richText,
        bool sealed);
    // The composer's part of a send: the reply or edit and the draft end, the
    // local copy joins the list, then the request is posted. A typed text
    // also hands the focus back to the composer and ends the typing notice.
    QCoro::Task<void> postLocalCopy(
        SendMessageRequest request, ChatMessage localCopy, LifeGuard guard, bool typedText);
    qint64 nextLocalId();

    ChatProvider &m_chat;
    qint64 m_lastLocalId = 0;
    std::optional<PendingAttachment> m_pendingAttachment;
    quint64 m_attachmentSerial = 0;
    // The send of the pending attachment that runs, if any: a second send
    // (a resume pressed before the running upload saw the pause) waits for
    // it, so that an attachment has one upload and one message at a time.
    std::shared_ptr<AttachmentSend> m_attachmentSend;
};
