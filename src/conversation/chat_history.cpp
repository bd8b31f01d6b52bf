/*
 * Keeps the list of messages a chat shows and reconciles it with the box, the server's pages and
 * sends under way. Server messages have positive ids, local copies negative ones. showStored fills
 * the list from storage, showNewest and merge bring it in line with a fetched page, and
 * prependOlder extends it backwards. Two sets decide the fate of local copies: m_inFlight for
 * posts that have not ended, m_queuedCopies for copies known to wait in the box.
 */
#include "conversation/chat_history.h"

#include "conversation/chat_error.h"
#include "conversation/conversation_log.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"

#include <QDebug>

#include <algorithm>

namespace {

// Local copies by the time they were made (their id is minus that time).
void sortByCreation(QList<ChatMessage> &copies)
{
    // Descending, because the ids are negative: a copy made at 1000 has id -1000 and goes before
    // one made at 2000 with id -2000.
    std::stable_sort(copies.begin(), copies.end(),
        [](const ChatMessage &a, const ChatMessage &b) { return a.id().value_or(0) > b.id().value_or(0); });
}

// Server messages in the server's order.
void sortById(QList<ChatMessage> &messages)
{
    std::stable_sort(messages.begin(), messages.end(),
        [](const ChatMessage &a, const ChatMessage &b) { return a.id().value_or(0) < b.id().value_or(0); });
}

bool isNone(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

bool ChatHistory::isOfConversation(const QJsonObject &record, const ChatConversation &c)
{
    // A group chat without a group id matches nothing; without that test two empty optionals would
    // compare equal and let in records that have no group_id.
    if (c.isGroup)
        return c.groupId && json::optInt(record, QLatin1StringView("group_id")) == c.groupId;
    if (!isNone(record.value(QLatin1String("group_id"))))
        return false;
    const std::optional<qint64> sender = json::optInt(record, QLatin1StringView("sender_id"));
    const std::optional<qint64> receiver = json::optInt(record, QLatin1StringView("receiver_id"));
    return (sender == c.peerId && receiver == c.myId) || (sender == c.myId && receiver == c.peerId);
}

bool ChatHistory::acceptsServerRecord(
    const QJsonObject &record, const ChatConversation &c, const char *source)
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
    if (!isOfConversation(record, c)) {
        qCWarning(lcConversation).noquote()
            << QStringLiteral("ChatProvider: message %1 of the %2 is not of this chat and is dropped")
                   .arg(json::toText(id), QLatin1String(source));
        return false;
    }
    return true;
}

bool ChatHistory::belongsHere(const ChatMessage &message, const ChatConversation &c)
{
    if (!c.isGroup && c.peerId == c.myId)
        return message.senderId() == c.myId && message.receiverId() == c.myId;
    return true;
}

// The conversation is taken by value so that the coroutine keeps its own copy while it waits; api
// is a reference and must outlive the call.
QCoro::Task<QJsonArray> ChatHistory::fetchPage(
    ApiClient &api, ChatConversation conversation, std::optional<qint64> lastId)
{
    if (conversation.isGroup) {
        if (!conversation.groupId)
            throw ChatError(QStringLiteral("a group chat without a group id has no history"));
        co_return co_await api.fetchGroupMessages(*conversation.groupId, lastId, conversation.topicId);
    }
    co_return co_await api.fetchMessages(conversation.peerId, lastId);
}

void ChatHistory::showStored(const QList<ChatMessage> &stored, const ChatConversation &c)
{
    QList<ChatMessage> shown;
    QList<ChatMessage> copies;
    for (const ChatMessage &message : stored) {
        if (!belongsHere(message, c) || message.topicId() != c.topicId)
            continue;
        if (message.isLocal()) {
            // Waiting in the box for the offline queue.
            m_queuedCopies.insert(*message.id());
            copies.append(message);
        } else {
            shown.append(message);
        }
    }
    // Copies still being posted are carried over from the old list; nothing else of it survives
    // the assignment below.
    for (const ChatMessage &message : std::as_const(m_messages)) {
        if (message.isLocal() && m_inFlight.contains(*message.id()))
            copies.append(message);
    }
    sortByCreation(copies);
    m_messages = shown + copies;
}

bool ChatHistory::wasResent(const ChatMessage &copy, const QSet<qint64> &stillQueued) const
{
    const qint64 id = copy.id().value_or(0);
    // With -5 and -7 known as queued and only -7 in stillQueued, -5 was resent and -7 was not. A
    // copy never known as queued does not count as resent.
    return m_queuedCopies.contains(id) && !stillQueued.contains(id);
}

QList<ChatMessage> ChatHistory::localCopiesToKeep(const QSet<qint64> &stillQueued) const
{
    QList<ChatMessage> kept;
    for (const ChatMessage &message : m_messages) {
        if (!message.isLocal())
            continue;
        if (m_inFlight.contains(*message.id())
            || (message.status() == QLatin1String(ChatMessage::kStatusError)
                && !wasResent(message, stillQueued)))
            kept.append(message);
    }
    sortByCreation(kept);
    return kept;
}

QSet<qint64> ChatHistory::serverIds() const
{
    QSet<qint64> ids;
    ids.reserve(m_messages.size());
    for (const ChatMessage &message : m_messages) {
        if (!message.isLocal())
            ids.insert(message.id().value_or(0));
    }
    return ids;
}

void ChatHistory::showNewest(
    QList<ChatMessage> page, const QSet<qint64> &stillQueued, const QSet<qint64> &listedBeforeFetch)
{
    QSet<qint64> onPage;
    onPage.reserve(page.size());
    for (const ChatMessage &message : std::as_const(page))
        onPage.insert(message.id().value_or(0));
    QList<ChatMessage> came;
    for (const ChatMessage &message : std::as_const(m_messages)) {
        const qint64 id = message.id().value_or(0);
        // Keeps what arrived during the fetch. With 10 and 11 listed before, 13 come since and a
        // page of 11 and 12, the result is 11, 12, 13; 10 goes.
        if (!message.isLocal() && !listedBeforeFetch.contains(id) && !onPage.contains(id))
            came.append(message);
    }
    sortById(came);
    page.append(came);
    // Reads m_messages, so it must run before the list is replaced.
    page.append(localCopiesToKeep(stillQueued));
    m_messages = std::move(page);
}

void ChatHistory::prependOlder(const QList<ChatMessage> &page)
{
    // Duplicates are not looked for: the page must hold only messages older than those shown,
    // already in order.
    m_messages = page + m_messages;
}

bool ChatHistory::dropResentCopies(const QSet<qint64> &stillQueued)
{
    if (m_queuedCopies.isEmpty())
        return false;
    const qsizetype removed = m_messages.removeIf([&](const ChatMessage &message) {
        return message.isLocal() && !m_inFlight.contains(*message.id()) && wasResent(message, stillQueued);
    });
    // Trimmed only after the removal: wasResent looks ids up in this set, and trimming first would
    // make no copy count as resent.
    m_queuedCopies.intersect(stillQueued);
    return removed > 0;
}

void ChatHistory::merge(const QList<ChatMessage> &fetched)
{
    QSet<qint64> fetchedIds;
    qint64 smallest = 0;
    for (const ChatMessage &message : fetched) {
        const qint64 id = message.id().value_or(0);
        // The set is empty only for the first message, so the insert must follow this line;
        // otherwise smallest would stay at 0.
        smallest = fetchedIds.isEmpty() ? id : std::min(smallest, id);
        fetchedIds.insert(id);
        const int index = indexOf(id);
        if (index >= 0)
            m_messages[index] = message;
        else
            m_messages.append(message);
    }
    // An empty page leaves smallest at 0, which would remove every server message.
    if (!fetched.isEmpty()) {
        // Newer than the page's start and not on it: deleted while we were away.
        m_messages.removeIf([&](const ChatMessage &message) {
            // With 5, 8, 9 shown and 8, 10 fetched, 9 goes; 5 lies before the page's start and
            // stays.
            const qint64 id = message.id().value_or(0);
            return id >= smallest && !fetchedIds.contains(id);
        });
    }
    sortById(m_messages);
}

int ChatHistory::indexOf(qint64 id) const
{
    for (int i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id() == id)
            return i;
    }
    return -1;
}

ChatMessage *ChatHistory::find(qint64 id)
{
    // The pointer leads into m_messages: use it before the list next changes.
    const int index = indexOf(id);
    return index >= 0 ? &m_messages[index] : nullptr;
}

bool ChatHistory::remove(qint64 id)
{
    return m_messages.removeIf([&](const ChatMessage &message) { return message.id() == id; }) > 0;
}

qint64 ChatHistory::firstServerId() const
{
    // Takes the first positive id in list order, not the smallest, so it is the oldest only while
    // the list is sorted.
    for (const ChatMessage &message : m_messages) {
        const qint64 id = message.id().value_or(0);
        if (id > 0)
            return id;
    }
    return 0;
}

qint64 ChatHistory::newestServerId() const
{
    qint64 newest = 0;
    for (const ChatMessage &message : m_messages)
        newest = std::max(newest, message.id().value_or(0));
    return newest;
}

void ChatHistory::postEnded(qint64 localId, bool failed, bool stored)
{
    m_inFlight.remove(localId);
    if (stored)
        m_queuedCopies.insert(localId);
    // The copy may have left the list while the post ran. One marked sent is dropped at the next
    // showNewest; a failed one stays until it counts as resent.
    if (ChatMessage *copy = find(localId))
        copy->setStatus(QString::fromLatin1(failed ? ChatMessage::kStatusError : ChatMessage::kStatusSent));
}
