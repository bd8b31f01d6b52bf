// The operations the face hands to its parts (sending, the assistant,
// topics) and the actions on a whole conversation: mute, block, clear.
#include "conversation/chat_provider.h"

#include "conversation/chat_sender.h"
#include "conversation/conversation_log.h"
#include "core/net/api_client.h"
#include "core/store/draft_service.h"
#include "core/store/message_store_service.h"
#include "platform/preferences.h"
#include "richtext/rich_text_controller.h"

#include <QDebug>
#include <QJsonObject>

// --- sending ---

QCoro::Task<void> ChatProvider::sendMessage(bool silent, std::optional<QDateTime> scheduledAt)
{
    co_await m_sender->sendMessage(silent, scheduledAt);
}

QCoro::Task<void> ChatProvider::sendMediaMessage(
    QString caption, QString fileUrl, QString messageType, std::optional<QDateTime> scheduledAt, bool silent)
{
    co_await m_sender->sendMediaMessage(
        std::move(caption), std::move(fileUrl), std::move(messageType), scheduledAt, silent);
}

QCoro::Task<void> ChatProvider::sendPoll(
    QString question, QStringList options, bool isAnonymous, bool isQuiz, int correctId)
{
    co_await m_sender->sendPoll(std::move(question), std::move(options), isAnonymous, isQuiz, correctId);
}

QCoro::Task<ChatProvider::SealedText> ChatProvider::sealTypedText(QString text)
{
    const ChatSender::Payload payload = co_await m_sender->seal(std::move(text), std::nullopt, guard());
    co_return SealedText { payload.text, payload.sealed };
}

QCoro::Task<std::optional<QString>> ChatProvider::uploadResumable(
    QString file, std::function<void(double)> onProgress)
{
    co_return co_await m_sender->uploadResumable(std::move(file), std::move(onProgress));
}

const std::optional<PendingAttachment> &ChatProvider::pendingAttachment() const
{
    return m_sender->pendingAttachment();
}

void ChatProvider::attachFile(QString file, QString messageType)
{
    m_sender->attachFile(std::move(file), std::move(messageType));
}

void ChatProvider::clearAttachment()
{
    m_sender->clearAttachment();
}

void ChatProvider::setUploadPaused(bool paused)
{
    m_sender->setUploadPaused(paused);
}

void ChatProvider::onUploadProgress(double progress)
{
    m_sender->onUploadProgress(progress);
}

void ChatProvider::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    notifyIfAlive();
}

void ChatProvider::clearDraft()
{
    startDetached(m_drafts.deleteDraft(draftConversation()), QStringLiteral("deleting the draft"));
}

bool ChatProvider::usesPeerKey() const
{
    return m_peerId != systemAccountId && m_myId != systemAccountId && m_peerId != m_myId;
}

bool ChatProvider::sealsTexts() const
{
    if (m_isGroup)
        return m_groupKeyKnown;
    if (!usesPeerKey())
        return false;
    // A key that could not be read yet may well exist.
    return m_peerKey.state() != ChatPeerKey::State::none;
}

// --- the assistant ---

QCoro::Task<void> ChatProvider::loadEscalations()
{
    if (m_isGroup || m_peerId == 0 || m_peerId == systemAccountId)
        co_return;
    co_await m_assistant.loadEscalations(m_api, m_peerId, guard());
}

QCoro::Task<void> ChatProvider::resolveEscalation()
{
    if (m_isGroup || m_peerId == 0 || m_peerId == systemAccountId)
        co_return;
    co_await m_assistant.resolveEscalation(m_api, m_peerId, guard());
}

QCoro::Task<void> ChatProvider::summarize()
{
    if (m_history.isEmpty())
        co_return;
    co_await m_assistant.summarize(m_api, exportText(), guard());
}

void ChatProvider::clearSummary()
{
    m_assistant.clearSummary();
}

QCoro::Task<void> ChatProvider::aiSearch(QString question)
{
    co_await m_assistant.search(m_api, std::move(question), exportText(), guard());
}

void ChatProvider::clearAiSearch()
{
    m_assistant.clearSearch();
}

// --- topics ---

QCoro::Task<void> ChatProvider::selectTopic(std::optional<qint64> topicId)
{
    const LifeGuard g = guard();
    m_topics.select(topicId);
    notifyIfAlive();
    co_await refreshMessages();
    if (!g.current())
        co_return;
    co_await restoreDraft();
}

QCoro::Task<void> ChatProvider::deleteTopic(qint64 topicId)
{
    if (!m_groupId)
        co_return;
    const LifeGuard g = guard();
    try {
        co_await m_topics.remove(m_api, *m_groupId, topicId, g);
        if (!g.current())
            co_return;
        co_await refreshMessages();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("Failed to delete selected topic: ") + QString::fromUtf8(error.what());
    }
}

// --- the whole conversation ---

QCoro::Task<void> ChatProvider::toggleMute()
{
    const QString key = chatTabKey(m_peerId, m_groupId);
    if (m_mutedChats.contains(key))
        m_mutedChats.removeAll(key);
    else
        m_mutedChats.append(key);
    m_preferences.setStringList(QStringLiteral("muted_chats_list_v1"), m_mutedChats);
    notifyIfAlive();
    co_return;
}

QCoro::Task<bool> ChatProvider::toggleBlock()
{
    const LifeGuard g = guard();
    ApiClient &api = m_api;
    const qint64 peer = m_peerId;
    bool done = true;
    if (!m_peerKey.blockedByMe()) {
        co_await api.blockUser(peer);
        if (g.current())
            m_peerKey.setBlockedByMe(true);
    } else {
        // Only an accepted unblock clears the flag: otherwise the composer
        // would come back for a peer who is still blocked.
        done = co_await api.unblockUser(peer);
        if (done && g.current())
            m_peerKey.setBlockedByMe(false);
    }
    if (g.current())
        notifyIfAlive();
    co_return done;
}

QCoro::Task<void> ChatProvider::clearHistory()
{
    // A group or channel has no peer: "other_id" 0 would clear nothing on
    // the server while the list here went empty.
    if (m_isGroup || m_peerId == 0)
        co_return;
    const LifeGuard g = guard();
    ApiClient &api = m_api;
    MessageStoreService &store = m_store;
    const qint64 peer = m_peerId;
    co_await api.clearHistory(peer);
    // The stored server copies go as well, or the cleared history would come
    // back at the next open and stay readable offline. Local copies waiting
    // to be sent stay in the box for the offline queue.
    for (const ChatMessage &message : store.loadConversation(peer, std::nullopt)) {
        if (message.id().value_or(0) > 0)
            store.deleteMessage(*message.id());
    }
    if (!g.current())
        co_return;
    m_history.clear();
    notifyIfAlive();
}
