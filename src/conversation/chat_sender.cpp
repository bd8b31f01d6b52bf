#include "conversation/chat_sender.h"

#include "conversation/chat_error.h"
#include "conversation/chat_local_copy.h"
#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/poll_data.h"
#include "core/async/clock.h"
#include "core/async/latch.h"
#include "core/net/api_client.h"
#include "core/store/draft_service.h"
#include "core/store/message_store_service.h"
#include "media/resumable_upload.h"
#include "richtext/rich_text_controller.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/envelope_prefixes.h"
#include "security/group_e2ee_manager.h"

#include <QDebug>
#include <QFileInfo>

namespace {

bool isWebAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> scheduledText(const std::optional<QDateTime> &scheduledAt)
{
    if (!scheduledAt)
        return std::nullopt;
    // The local date and time the user picked, without a zone.
    return scheduledAt->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool storedForResend(const MessageStoreService &store, qint64 localId)
{
    for (const ChatMessage &message : store.pendingMessages()) {
        if (message.id() == localId)
            return true;
    }
    return false;
}

} // namespace

struct ChatSender::PostTarget
{
    ApiClient *api = nullptr;
    MessageStoreService *store = nullptr;
    // Reached only while the guard says it lives.
    ChatSender *sender = nullptr;
    LifeGuard guard;
    // The newest server message listed before the post went out.
    qint64 newestListedId = 0;
};

struct ChatSender::AttachmentSend
{
    quint64 serial = 0;
    Latch done { false };
};

ChatSender::ChatSender(ChatProvider &chat)
    : m_chat(chat)
{ }

ChatSender::~ChatSender() = default;

qint64 ChatSender::nextLocalId()
{
    qint64 id = -m_chat.clock().nowMs();
    // Two sends within one millisecond still get ids of their own.
    if (m_lastLocalId != 0 && id >= m_lastLocalId)
        id = m_lastLocalId - 1;
    m_lastLocalId = id;
    return id;
}

QCoro::Task<ChatSender::Payload> ChatSender::seal(QString text, std::optional<QString> richText, LifeGuard g)
{
    Payload payload { text, richText };
    const ChatProvider &chat = m_chat;
    if (chat.m_isGroup) {
        if (!chat.m_groupId)
            co_return payload;
        if (!chat.m_groupKeys)
            throw ChatError(QStringLiteral("group encryption is not available on this client"));
        GroupE2eeManager &groups = *chat.m_groupKeys;
        const qint64 groupId = *chat.m_groupId;
        payload.text = co_await groups.encryptForGroup(text, groupId);
        const std::optional<QByteArray> key = co_await groups.loadGroupKey(groupId);
        if (richText && key)
            payload.richText = GroupE2eeManager::encryptWithGroupKey(*richText, *key);
        else if (richText && payload.text != text)
            throw E2eeError(QStringLiteral("the group key could not be read for the rich text"));
        payload.sealed = payload.text != text;
        co_return payload;
    }
    if (!chat.usesPeerKey())
        co_return payload;

    co_await m_chat.m_peerKey.waitForKey(m_chat.m_api, chat.m_peerId, g);
    // Current: waitForKey throws otherwise.
    if (!m_chat.m_peerKey.key())
        co_return payload;
    const QByteArray key = *m_chat.m_peerKey.key();
    E2eeManager &e2ee = m_chat.m_e2ee;
    try {
        payload.text = co_await e2ee.encryptForPeer(text, key);
        if (richText)
            payload.richText = co_await e2ee.encryptForPeer(*richText, key);
        if (!payload.text.startsWith(kPeerEnvelopeV1Prefix)
            || (payload.richText && !payload.richText->startsWith(kPeerEnvelopeV1Prefix)))
            throw E2eeError(QStringLiteral("the sealed text is no E2E:v1 envelope"));
        payload.sealed = true;
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote() << "ChatProvider: Encryption failed:" << error.what();
        throw;
    }
    co_return payload;
}

QCoro::Task<void> ChatSender::sendMessage(bool silent, std::optional<QDateTime> scheduledAt)
{
    const LifeGuard g = m_chat.guard();
    m_chat.recordActivity();
    const QString text = m_chat.m_composer->plainText().trimmed();
    if (m_pendingAttachment) {
        co_await sendAttachment(silent, scheduledAt);
        co_return;
    }
    if (text.isEmpty())
        co_return;
    const QString rich = m_chat.composerDelta();

    const Payload payload = co_await seal(text, rich, g);
    if (!g.current())
        throw ChatError::chatChangedBeforeSending();

    if (m_chat.m_editTarget) {
        ApiClient &api = m_chat.m_api;
        co_await api.editMessage(m_chat.m_editTarget->id().value_or(0), payload.text, payload.richText);
        if (!g.current())
            co_return;
        m_chat.cancelReplyEdit();
        co_await m_chat.refreshMessages();
        co_return;
    }

    // From here on the text lives only in this send: it completes for the
    // conversation it was written in, whatever happens to the screen.
    const std::optional<qint64> replyToId = m_chat.m_replyTarget ? m_chat.m_replyTarget->id() : std::nullopt;
    SendMessageRequest request = composedRequest(
        payload.text, silent ? QStringLiteral("silent") : QStringLiteral("text"), replyToId, scheduledAt);
    request.richText = payload.richText;
    ChatMessage copy = localCopy(request, text, rich, payload.sealed);
    co_await postLocalCopy(std::move(request), std::move(copy), g, true);
}

ChatMessage ChatSender::localCopy(
    const SendMessageRequest &request, QString text, std::optional<QString> richText, bool sealed)
{
    const qint64 localId = nextLocalId();
    return buildLocalCopy(request,
        LocalCopySource { localId, m_chat.m_myId, m_chat.clock().now(), std::move(text), std::move(richText),
            sealed });
}

SendMessageRequest ChatSender::requestTo(QString text, QString messageType) const
{
    SendMessageRequest request;
    request.text = std::move(text);
    request.messageType = std::move(messageType);
    if (m_chat.m_isGroup)
        request.groupId = m_chat.m_groupId;
    else
        request.receiverId = m_chat.m_peerId;
    request.topicId = m_chat.topicId();
    return request;
}

SendMessageRequest ChatSender::composedRequest(QString text, QString messageType,
    std::optional<qint64> replyToId, std::optional<QDateTime> scheduledAt) const
{
    SendMessageRequest request = requestTo(std::move(text), std::move(messageType));
    request.replyToId = replyToId;
    request.isOneTime = m_chat.m_oneTimeMode;
    request.expireIn = m_chat.m_expireIn;
    request.scheduledAt = scheduledText(scheduledAt);
    return request;
}

ChatSender::PostTarget ChatSender::postTarget(LifeGuard g)
{
    return PostTarget { &m_chat.m_api, &m_chat.m_store, this, std::move(g), m_chat.m_history.newestServerId() };
}

QCoro::Task<void> ChatSender::postLocalCopy(
    SendMessageRequest request, ChatMessage localCopy, LifeGuard g, bool typedText)
{
    ChatProvider &chat = m_chat;
    chat.m_history.postStarted(localCopy.id().value_or(0));
    const PostTarget target = postTarget(g);
    const bool shown = g.current();
    if (shown)
        chat.m_history.append(localCopy);
    // Started before anything on screen changes: the request's start is
    // queued behind whatever is queued before it, and a repaint of the
    // window queued first would hold the message back by a whole frame.
    QCoro::Task<void> posting = post(std::move(request), std::move(localCopy), target);
    chat.cancelReplyEdit();
    // Beside the post, not before it: the user's copy and the post would
    // otherwise wait a full round trip for the draft's deletion.
    chat.clearDraft();
    if (shown && g.current()) {
        if (typedText)
            Q_EMIT chat.composerFocusRequested();
        chat.m_smartReplies.clear();
        chat.notifyIfAlive();
        chat.scrollToBottomSoon();
        if (typedText)
            chat.sendTyping(false);
    }
    co_await std::move(posting);
}

QCoro::Task<void> ChatSender::post(SendMessageRequest request, ChatMessage localCopy, PostTarget target)
{
    const qint64 localId = localCopy.id().value_or(0);
    std::optional<QString> failure;
    // Set when the server may hold the message although no answer said so.
    std::optional<QJsonObject> unanswered;
    try {
        co_await target.api->sendMessage(request);
    } catch (const ApiError &error) {
        // A success status with a body that is no JSON: the server has the
        // message, so it must not be posted again.
        if (error.kind() != ApiError::Kind::BadAnswer || !error.accepted()) {
            failure = error.message();
            if (error.outcomeUnknown())
                unanswered = request.toJson();
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        qCWarning(lcConversation).noquote()
            << "ChatProvider: the message could not be sent, it waits for the next connect:" << *failure;
        // The box keeps what the offline queue needs to send it again.
        ChatMessage queued = localCopy;
        queued.setStatus(QString::fromLatin1(ChatMessage::kStatusError));
        QJsonObject &record = queued.json();
        record.insert(QStringLiteral("receiver_id"), orNull(request.receiverId));
        record.insert(QStringLiteral("group_id"), orNull(request.groupId));
        if (request.scheduledAt)
            record.insert(QStringLiteral("scheduled_at"), *request.scheduledAt);
        record.insert(QLatin1String(ChatMessage::kPostedAfterKey), target.newestListedId);
        // It may have arrived: a second post of a new sealing would make a
        // second message the queue could never tell from this one.
        if (unanswered)
            record.insert(QLatin1String(ChatMessage::kPostedBodyKey), *unanswered);
        target.store->saveOwnCopy(queued);
        const bool stored = storedForResend(*target.store, localId);
        if (target.guard.alive())
            target.sender->afterPost(localId, true, stored, target.guard);
        co_return;
    }
    if (!target.guard.alive())
        co_return;
    target.sender->afterPost(localId, false, false, target.guard);
    if (target.guard.current())
        co_await target.sender->m_chat.refreshMessages();
}

void ChatSender::afterPost(qint64 localId, bool failed, bool stored, const LifeGuard &g)
{
    m_chat.m_history.postEnded(localId, failed, stored);
    if (failed) {
        m_chat.notifyIfAlive();
        return;
    }
    if (!g.current())
        return;
    m_chat.m_oneTimeMode = false;
    m_chat.m_assistant.escalationAnswered();
}

QCoro::Task<void> ChatSender::sendMediaMessage(
    QString caption, QString fileUrl, QString messageType, std::optional<QDateTime> scheduledAt, bool silent)
{
    const LifeGuard g = m_chat.guard();
    m_chat.recordActivity();
    const std::optional<qint64> replyToId = m_chat.m_replyTarget ? m_chat.m_replyTarget->id() : std::nullopt;
    const QString typed = m_chat.m_composer->plainText().trimmed();
    if (!typed.isEmpty())
        caption = typed;
    // A caption the user typed is sealed as the text itself would be; the
    // fixed captions ("GIF", "📷 Изображение" …) say nothing of the chat.
    Payload payload { caption, std::nullopt };
    if (!typed.isEmpty()) {
        payload = co_await seal(caption, std::nullopt, g);
        if (!g.current())
            throw ChatError::chatChangedBeforeSending();
    }
    const QString type = silent ? QStringLiteral("silent") : messageType;
    SendMessageRequest request = composedRequest(payload.text, type, replyToId, scheduledAt);
    request.fileUrl = fileUrl;
    ChatMessage copy = localCopy(request, caption, std::nullopt, payload.sealed);
    co_await postLocalCopy(std::move(request), std::move(copy), g, false);
}

bool ChatSender::attachmentPending(quint64 serial) const
{
    return m_pendingAttachment && m_pendingAttachment->serial == serial;
}

QCoro::Task<void> ChatSender::sendAttachment(bool silent, std::optional<QDateTime> scheduledAt)
{
    const LifeGuard g = m_chat.guard();
    const quint64 serial = m_pendingAttachment->serial;
    // A send of this attachment is running (the resume was pressed before
    // its upload reached the pause): wait for it. Two sends would upload the
    // file beside each other or post it twice.
    while (m_attachmentSend && m_attachmentSend->serial == serial) {
        const std::shared_ptr<AttachmentSend> running = m_attachmentSend;
        co_await running->done.wait();
        if (!g.current() || !attachmentPending(serial))
            co_return; // sent by the running one, removed, or the chat went
    }
    auto mine = std::make_shared<AttachmentSend>();
    mine->serial = serial;
    m_attachmentSend = mine;
    m_pendingAttachment->uploading = true;
    m_chat.notifyIfAlive();
    const QString file = m_pendingAttachment->file;
    const QString type = m_pendingAttachment->messageType;

    // Whatever the outcome: a flag left set would keep a progress bar on an
    // upload that no longer runs.
    auto end = [this, g, serial, mine] {
        if (g.alive()) {
            if (m_attachmentSend == mine)
                m_attachmentSend.reset();
            if (g.current() && attachmentPending(serial) && m_pendingAttachment->uploading) {
                m_pendingAttachment->uploading = false;
                m_chat.notifyIfAlive();
            }
        }
        mine->done.open();
    };
    try {
        std::optional<QString> address;
        if (isWebAddress(file)) {
            address = file;
        } else {
            // Made apart from the co_await: g++ 12 mishandles temporaries
            // inside a co_await expression.
            std::function<void(double)> onProgress = [this, g, serial](double progress) {
                // A report for an attachment removed or replaced meanwhile.
                if (g.current() && attachmentPending(serial))
                    onUploadProgress(progress);
            };
            address = co_await uploadResumable(file, std::move(onProgress));
        }
        // A paused or failed upload keeps the attachment: resuming sends
        // again. One removed or replaced meanwhile is not sent at all.
        if (address && g.current() && attachmentPending(serial)) {
            const QString caption = m_chat.m_composer->plainText().trimmed();
            co_await sendMediaMessage(caption, *address, type, scheduledAt, silent);
            if (g.current() && attachmentPending(serial))
                clearAttachment();
        }
    } catch (...) {
        end();
        throw;
    }
    end();
}

QCoro::Task<std::optional<QString>> ChatSender::uploadResumable(
    QString file, std::function<void(double)> onProgress)
{
    const LifeGuard g = m_chat.guard();
    std::optional<quint64> attachment;
    if (m_pendingAttachment)
        attachment = m_pendingAttachment->serial;
    ResumableUpload &uploads = m_chat.m_uploads;
    // The attempt keeps the attachment it started for: a new pick must not
    // make the old file's upload run on under it.
    ResumableUpload::ShouldStop shouldStop = [this, g, attachment] {
        if (!g.current())
            return true;
        if (!attachment)
            return false;
        return !attachmentPending(*attachment) || m_pendingAttachment->paused;
    };
    const std::optional<QString> address
        = co_await uploads.upload(std::move(file), std::move(onProgress), std::move(shouldStop));
    co_return address;
}

QCoro::Task<void> ChatSender::sendPoll(
    QString question, QStringList options, bool isAnonymous, bool isQuiz, int correctId)
{
    const LifeGuard g = m_chat.guard();
    PollData poll { question, options, isAnonymous, isQuiz, correctId };
    SendMessageRequest request = requestTo(QStringLiteral("Опрос: ") + question, QStringLiteral("poll"));
    request.pollData = poll.toJson();
    ApiClient &api = m_chat.m_api;
    DraftService &drafts = m_chat.m_drafts;
    const DraftConversation draft = m_chat.draftConversation();
    co_await api.sendMessage(request);
    co_await drafts.deleteDraft(draft);
    if (g.current())
        co_await m_chat.refreshMessages();
}

void ChatSender::attachFile(QString file, QString messageType)
{
    qint64 size = 0;
    if (!isWebAddress(file)) {
        const QFileInfo info(file);
        if (info.isFile())
            size = info.size();
        else
            qCWarning(lcConversation).noquote()
                << QStringLiteral("ChatProvider: Предупреждение считывания длины файла: ")
                    + QStringLiteral("not a readable file");
    }
    m_pendingAttachment = PendingAttachment { file, messageType, size };
    m_pendingAttachment->serial = ++m_attachmentSerial;
    m_chat.notifyIfAlive();
}

void ChatSender::clearAttachment()
{
    m_pendingAttachment.reset();
    m_chat.notifyIfAlive();
}

void ChatSender::onUploadProgress(double progress)
{
    if (!m_pendingAttachment)
        return;
    m_pendingAttachment->progress = progress;
    m_chat.notifyIfAlive();
}

void ChatSender::setUploadPaused(bool paused)
{
    if (!m_pendingAttachment)
        return;
    m_pendingAttachment->paused = paused;
    m_chat.notifyIfAlive();
}
