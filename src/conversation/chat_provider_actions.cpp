// The actions on a whole conversation: the assistant's summary and handing
// the chat back to the assistant.
#include "conversation/chat_provider.h"

#include "conversation/conversation_log.h"
#include "core/net/api_client.h"
#include "core/store/message_store_service.h"
#include "platform/preferences.h"

#include <QDebug>
#include <QJsonObject>

QCoro::Task<void> ChatProvider::resolveEscalation()
{
    if (m_isGroup || m_peerId == 0 || m_peerId == systemAccountId)
        co_return;
    const Guard g = guard();
    ApiClient &api = m_api;
    QJsonObject body;
    body.insert(QStringLiteral("peer_id"), m_peerId);
    try {
        const QJsonObject answer
            = (co_await api.post(QStringLiteral("/ai/escalations/resolve"), body)).toObject();
        if (!g.current() || answer.value(QLatin1String("status")).toString() != QLatin1String("success"))
            co_return;
        m_hasEscalation = false;
        notifyIfAlive();
    } catch (const std::exception &) {
        // The banner stays: the user may try again.
    }
}

QCoro::Task<void> ChatProvider::summarize()
{
    if (m_messageList.isEmpty())
        co_return;
    const Guard g = guard();
    m_summarizing = true;
    notifyIfAlive();
    ApiClient &api = m_api;
    const QString summary = co_await api.summarizeChat(exportText());
    if (!g.current())
        co_return;
    m_summary = summary;
    m_summarizing = false;
    notifyIfAlive();
}

void ChatProvider::clearSummary()
{
    m_summary.reset();
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::selectTopic(std::optional<qint64> topicId)
{
    const Guard g = guard();
    m_topicId = topicId;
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
    const Guard g = guard();
    ApiClient &api = m_api;
    try {
        co_await api.deleteTopic(*m_groupId, topicId);
        if (!g.current())
            co_return;
        if (m_topicId == topicId)
            m_topicId.reset();
        co_await refreshMessages();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("Failed to delete selected topic: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> ChatProvider::aiSearch(QString question)
{
    if (question.trimmed().isEmpty())
        co_return;
    const Guard g = guard();
    m_aiSearching = true;
    m_aiAnswer.reset();
    notifyIfAlive();
    ApiClient &api = m_api;
    const QString answer = co_await api.aiSearchChat(question, exportText());
    if (!g.current())
        co_return;
    m_aiAnswer = answer;
    m_aiSearching = false;
    notifyIfAlive();
}

void ChatProvider::clearAiSearch()
{
    m_aiAnswer.reset();
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::toggleMute()
{
    const QString key
        = m_groupId ? QStringLiteral("group_%1").arg(*m_groupId) : QStringLiteral("user_%1").arg(m_peerId);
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
    const Guard g = guard();
    ApiClient &api = m_api;
    const qint64 peer = m_peerId;
    bool done = true;
    if (!m_blockedByMe) {
        co_await api.blockUser(peer);
        if (g.current())
            m_blockedByMe = true;
    } else {
        // Only an accepted unblock clears the flag: otherwise the composer
        // would come back for a peer who is still blocked.
        done = co_await api.unblockUser(peer);
        if (done && g.current())
            m_blockedByMe = false;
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
    const Guard g = guard();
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
    m_messageList.clear();
    notifyIfAlive();
}
