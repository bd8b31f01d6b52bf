// Loading the history: the stored copy, the newest page, older pages and the
// resync after a reconnect. What the list keeps across them is ChatHistory's.
#include "conversation/chat_provider.h"

#include "conversation/chat_live_events.h"
#include "conversation/conversation_log.h"
#include "conversation/message_rows.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/store/message_store_service.h"

#include <QDebug>

// Fills the message list from the local store and from server pages, and catches up after a
// reconnect. A server load takes a guard before its first wait, fetches a page and sends it
// through preparePage, which filters and prepares the records one by one in page order. A stale
// guard ends that loop early with a partial list, so callers check the guard again before they
// touch m_history. A failed load is logged and leaves the listed messages in place.
QCoro::Task<QList<ChatMessage>> ChatProvider::preparePage(QJsonArray page, LifeGuard g)
{
    const ChatConversation c = conversation();
    QList<ChatMessage> prepared;
    prepared.reserve(page.size());
    for (const QJsonValue &item : std::as_const(page)) {
        if (!g.current())
            co_return prepared;
        if (!item.isObject() || !ChatHistory::acceptsServerRecord(item.toObject(), c, "history page"))
            continue;
        prepared.append(co_await m_live->prepareIncoming(ChatMessage(item.toObject())));
    }
    co_return prepared;
}

void ChatProvider::loadCachedMessages()
{
    // Without its id a group cannot be looked up: an empty group id is how the store is asked for
    // a direct conversation.
    if (m_isGroup && !m_groupId)
        return;
    const QList<ChatMessage> stored
        = m_store.loadConversation(m_peerId, m_isGroup ? m_groupId : std::optional<qint64>());
    if (stored.isEmpty())
        return;
    m_history.showStored(stored, conversation());
    notifyIfAlive();
    scrollToBottomSoon();
}

QSet<qint64> ChatProvider::stillQueuedIds() const
{
    QSet<qint64> ids;
    // Saves reading the store when no listed row is waiting to be sent.
    if (!m_history.hasQueuedCopies())
        return ids;
    for (const ChatMessage &message : m_store.pendingMessages()) {
        if (message.isLocal())
            ids.insert(*message.id());
    }
    return ids;
}

void ChatProvider::dropResentCopies()
{
    if (m_disposed)
        return;
    if (m_history.dropResentCopies(stillQueuedIds()))
        notifyIfAlive();
}

void ChatProvider::reportLoadFailure(
    ChatProvider *provider, const QString &line, const std::exception &error, const LifeGuard &g)
{
    const QString text = QString::fromUtf8(error.what());
    qCWarning(lcConversation).noquote() << "ChatProvider:" << line + text;
    // The failure is logged in any case, but signalled only while the guard is current, so an
    // error of a conversation already left does not show up in the next one.
    if (g.current())
        Q_EMIT provider->historyLoadFailed(text);
}

QCoro::Task<void> ChatProvider::refreshMessages()
{
    const LifeGuard g = guard();
    const ChatConversation c = conversation();
    ApiClient &api = m_api;
    // Taken before the request, so that showNewest can tell the rows listed then from those a live
    // event adds while the page is on its way.
    const QSet<qint64> listedBeforeFetch = m_history.serverIds();
    try {
        const QJsonArray page = co_await ChatHistory::fetchPage(api, c, std::nullopt);
        if (!g.current())
            co_return;
        QList<ChatMessage> prepared = co_await preparePage(page, g);
        if (!g.current())
            co_return;
        m_history.showNewest(std::move(prepared), stillQueuedIds(), listedBeforeFetch);
        notifyIfAlive();
        scrollToBottomSoon();
        // Uses the snapshot c, as the provider may have moved on by now. A chat with oneself gets
        // no read mark.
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
    // The list and the store are cleaned before the server is asked, so the message disappears
    // without waiting for the answer.
    m_history.remove(messageId);
    m_store.deleteMessage(messageId);
    notifyIfAlive();
    co_await m_api.burnMessage(messageId);
}

QCoro::Task<void> ChatProvider::loadMoreMessages()
{
    const qint64 lastId = m_history.firstServerId();
    // Stops when a page is already loading, when no server message is listed, or when the page
    // before this id came back empty. If the list starts at 500 and that page is empty, 500 is
    // remembered and further calls return here until the first id changes.
    if (m_loadingMore || lastId == 0 || lastId == m_nothingOlderThan)
        co_return;
    const LifeGuard g = guard();
    const ChatConversation c = conversation();
    m_loadingMore = true;
    notifyIfAlive();
    try {
        const QJsonArray page = co_await ChatHistory::fetchPage(m_api, c, lastId);
        if (g.current() && page.isEmpty()) {
            m_nothingOlderThan = lastId;
        } else if (g.current()) {
            const QList<ChatMessage> prepared = co_await preparePage(page, g);
            if (g.current())
                m_history.prependOlder(prepared);
        }
    } catch (const std::exception &error) {
        reportLoadFailure(this, QStringLiteral("Load more messages failed: "), error, g);
    }
    // Asks for alive, not current: after a switch of conversation the flag must still be cleared,
    // or no older page would ever load again.
    if (g.alive()) {
        m_loadingMore = false;
        notifyIfAlive();
    }
}

QCoro::Task<void> ChatProvider::resyncAfterReconnect()
{
    if (m_disposed)
        co_return;
    const LifeGuard g = guard();
    const ChatConversation c = conversation();
    try {
        const QJsonArray page = co_await ChatHistory::fetchPage(m_api, c, std::nullopt);
        if (page.isEmpty() || !g.current())
            co_return;
        const QList<ChatMessage> prepared = co_await preparePage(page, g);
        if (!g.current())
            co_return;
        // Merges instead of replacing, so older pages already loaded stay listed. Resent copies
        // are dropped afterwards, once the server's versions are in the list.
        m_history.merge(prepared);
        dropResentCopies();
        notifyIfAlive();
    } catch (const std::exception &error) {
        reportLoadFailure(this, QStringLiteral("Offline sync exception: "), error, g);
    }
}

void ChatProvider::mergeMessages(QList<ChatMessage> fetched)
{
    m_history.merge(fetched);
}

// --- live events ---

void ChatProvider::subscribeSocket()
{
    if (m_disposed)
        return;
    m_live->subscribe(m_socket.frames());
}

QCoro::Task<ChatMessage> ChatProvider::prepareIncoming(ChatMessage message)
{
    co_return co_await m_live->prepareIncoming(std::move(message));
}

void ChatProvider::onLiveMessage(ChatMessage message)
{
    m_live->onLiveMessage(std::move(message));
}

void ChatProvider::markShownAsRead(const QSet<qint64> &ids)
{
    bool changed = false;
    for (ChatMessage &message : m_history.all()) {
        // A message without an id is looked up as 0. Rows already read are skipped, so a repeated
        // call changes nothing and sends no notification.
        if (!ids.contains(message.id().value_or(0)) || !MessageRows::isUnread(message, m_myId))
            continue;
        message.json().insert(QStringLiteral("is_read"), 1);
        changed = true;
    }
    if (changed)
        notifyIfAlive();
}
