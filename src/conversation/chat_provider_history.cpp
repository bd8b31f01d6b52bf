// History: the stored copy, the newest page, older pages and the resync
// after a reconnect, with the local copies that must survive them.
#include "conversation/chat_provider.h"

#include "conversation/chat_error.h"
#include "conversation/conversation_log.h"
#include "core/net/api_client.h"
#include "core/store/message_store_service.h"

#include <QDebug>

#include <algorithm>

namespace {

// Local copies by the time they were made (their id is minus that time).
void sortByCreation(QList<ChatMessage> &copies)
{
    std::stable_sort(copies.begin(), copies.end(),
        [](const ChatMessage &a, const ChatMessage &b) { return a.id().value_or(0) > b.id().value_or(0); });
}

} // namespace

QCoro::Task<QJsonArray> ChatProvider::fetchPage(Conversation conversation, std::optional<qint64> lastId)
{
    if (conversation.isGroup) {
        if (!conversation.groupId)
            throw ChatError(QStringLiteral("a group chat without a group id has no history"));
        co_return co_await m_api.fetchGroupMessages(*conversation.groupId, lastId, conversation.topicId);
    }
    co_return co_await m_api.fetchMessages(conversation.peerId, lastId);
}

QCoro::Task<QList<ChatMessage>> ChatProvider::preparePage(QJsonArray page, Guard g)
{
    QList<ChatMessage> prepared;
    prepared.reserve(page.size());
    for (const QJsonValue &item : std::as_const(page)) {
        if (!g.current())
            co_return prepared;
        if (!item.isObject() || !acceptsServerRecord(item.toObject(), "history page"))
            continue;
        prepared.append(co_await prepareIncoming(ChatMessage(item.toObject())));
    }
    co_return prepared;
}

bool ChatProvider::belongsHere(const ChatMessage &message) const
{
    // The store files every message the user sent under the chat with
    // oneself too; that chat holds only the ones sent to oneself.
    if (!m_isGroup && m_peerId == m_myId)
        return message.senderId() == m_myId && message.receiverId() == m_myId;
    return true;
}

void ChatProvider::loadCachedMessages()
{
    if (m_isGroup && !m_groupId)
        return;
    const QList<ChatMessage> stored
        = m_store.loadConversation(m_peerId, m_isGroup ? m_groupId : std::optional<qint64>());
    if (stored.isEmpty())
        return;
    QList<ChatMessage> shown;
    QList<ChatMessage> copies;
    for (const ChatMessage &message : stored) {
        if (!belongsHere(message) || !inCurrentTopic(message))
            continue;
        if (message.isLocal()) {
            // Waiting in the box for the offline queue.
            m_queuedCopies.insert(*message.id());
            copies.append(message);
        } else {
            shown.append(message);
        }
    }
    for (const ChatMessage &message : std::as_const(m_messageList)) {
        if (message.isLocal() && m_inFlight.contains(*message.id()))
            copies.append(message);
    }
    sortByCreation(copies);
    m_messageList = shown + copies;
    notifyIfAlive();
    scrollToBottomSoon();
}

QSet<qint64> ChatProvider::queuedLocalIds() const
{
    QSet<qint64> ids;
    for (const ChatMessage &message : m_store.pendingMessages()) {
        if (message.isLocal())
            ids.insert(*message.id());
    }
    return ids;
}

bool ChatProvider::wasResent(const ChatMessage &copy, const QSet<qint64> &stillQueued) const
{
    const qint64 id = copy.id().value_or(0);
    return m_queuedCopies.contains(id) && !stillQueued.contains(id);
}

QList<ChatMessage> ChatProvider::localCopiesToKeep() const
{
    QList<ChatMessage> kept;
    const QSet<qint64> queued = m_queuedCopies.isEmpty() ? QSet<qint64>() : queuedLocalIds();
    for (const ChatMessage &message : m_messageList) {
        if (!message.isLocal())
            continue;
        if (m_inFlight.contains(*message.id())
            || (message.status() == QLatin1String(ChatMessage::kStatusError) && !wasResent(message, queued)))
            kept.append(message);
    }
    sortByCreation(kept);
    return kept;
}

void ChatProvider::dropResentCopies()
{
    if (m_disposed || m_queuedCopies.isEmpty())
        return;
    const QSet<qint64> queued = queuedLocalIds();
    const qsizetype removed = m_messageList.removeIf([&](const ChatMessage &message) {
        return message.isLocal() && !m_inFlight.contains(*message.id()) && wasResent(message, queued);
    });
    m_queuedCopies.intersect(queued);
    if (removed > 0)
        notifyIfAlive();
}

void ChatProvider::reportLoadFailure(
    ChatProvider *provider, const QString &line, const std::exception &error, const Guard &g)
{
    const QString text = QString::fromUtf8(error.what());
    qCWarning(lcConversation).noquote() << "ChatProvider:" << line + text;
    if (g.current())
        Q_EMIT provider->historyLoadFailed(text);
}

QCoro::Task<void> ChatProvider::refreshMessages()
{
    const Guard g = guard();
    const Conversation c = conversation();
    ApiClient &api = m_api;
    try {
        const QJsonArray page = co_await fetchPage(c, std::nullopt);
        if (!g.current())
            co_return;
        QList<ChatMessage> prepared = co_await preparePage(page, g);
        if (!g.current())
            co_return;
        prepared.append(localCopiesToKeep());
        m_messageList = prepared;
        notifyIfAlive();
        scrollToBottomSoon();
        if (c.isGroup)
            co_await api.markGroupRead(*c.groupId);
        else if (c.peerId != c.myId)
            co_await api.markRead(c.peerId);
    } catch (const std::exception &error) {
        // The list stays as it is: the stored copy is better than nothing.
        reportLoadFailure(this, QStringLiteral("HTTP server fetch failed: "), error, g);
        if (g.current()) {
            notifyIfAlive();
            scrollToBottomSoon();
        }
    }
}

QCoro::Task<void> ChatProvider::burnMessage(qint64 messageId)
{
    m_messageList.removeIf([&](const ChatMessage &message) { return message.id() == messageId; });
    m_store.deleteMessage(messageId);
    notifyIfAlive();
    co_await m_api.burnMessage(messageId);
}

QCoro::Task<void> ChatProvider::loadMoreMessages()
{
    if (m_loadingMore || m_messageList.isEmpty())
        co_return;
    const Guard g = guard();
    const Conversation c = conversation();
    m_loadingMore = true;
    notifyIfAlive();
    const qint64 lastId = firstServerId();
    if (lastId != 0) {
        try {
            const QJsonArray page = co_await fetchPage(c, lastId);
            if (g.current() && !page.isEmpty()) {
                const QList<ChatMessage> prepared = co_await preparePage(page, g);
                if (g.current())
                    runIfAlive([&] { prependOlder(prepared); });
            }
        } catch (const std::exception &error) {
            reportLoadFailure(this, QStringLiteral("Load more messages failed: "), error, g);
        }
    }
    if (g.alive()) {
        m_loadingMore = false;
        notifyIfAlive();
    }
}

void ChatProvider::prependOlder(QList<ChatMessage> page)
{
    m_messageList = page + m_messageList;
}

QCoro::Task<void> ChatProvider::resyncAfterReconnect()
{
    if (m_disposed)
        co_return;
    const Guard g = guard();
    const Conversation c = conversation();
    try {
        const QJsonArray page = co_await fetchPage(c, std::nullopt);
        if (page.isEmpty() || !g.current())
            co_return;
        const QList<ChatMessage> prepared = co_await preparePage(page, g);
        if (!g.current())
            co_return;
        runIfAlive([&] {
            mergeMessages(prepared);
            dropResentCopies();
        });
        notifyIfAlive();
    } catch (const std::exception &error) {
        reportLoadFailure(this, QStringLiteral("Offline sync exception: "), error, g);
    }
}

void ChatProvider::mergeMessages(QList<ChatMessage> fetched)
{
    QSet<qint64> fetchedIds;
    qint64 smallest = 0;
    for (const ChatMessage &message : fetched) {
        const qint64 id = message.id().value_or(0);
        smallest = fetchedIds.isEmpty() ? id : std::min(smallest, id);
        fetchedIds.insert(id);
        const int index = indexOfMessage(id);
        if (index >= 0)
            m_messageList[index] = message;
        else
            m_messageList.append(message);
    }
    if (!fetched.isEmpty()) {
        // Newer than the page's start and not on it: deleted while we were away.
        m_messageList.removeIf([&](const ChatMessage &message) {
            const qint64 id = message.id().value_or(0);
            return id >= smallest && !fetchedIds.contains(id);
        });
    }
    std::stable_sort(m_messageList.begin(), m_messageList.end(),
        [](const ChatMessage &a, const ChatMessage &b) { return a.id().value_or(0) < b.id().value_or(0); });
}
