#pragma once

#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <optional>

class ApiClient;

// Whom a conversation is between: what a load or a send was started for and
// what every server record is checked against.
struct ChatConversation
{
    qint64 myId = 0;
    qint64 peerId = 0;
    std::optional<qint64> groupId;
    bool isGroup = false;
    std::optional<qint64> topicId;
};

// The listed messages of one conversation, oldest first, and the local copies
// among them (negative ids) that must outlive every page that replaces the
// list: the ones whose post still runs and the failed ones the offline queue
// has not sent yet. No network and no signals: the chat decides when to load
// and whom to tell.
class ChatHistory
{
public:
    const QList<ChatMessage> &messages() const { return m_messages; }
    bool isEmpty() const { return m_messages.isEmpty(); }

    // --- what the server may put in the list ---
    // The records of this conversation only: a one-to-one record between its
    // two users and without a group, a group record of its group.
    static bool isOfConversation(const QJsonObject &record, const ChatConversation &conversation);
    // A server record the list may show: a positive whole id and this
    // conversation's parties (or group); logs why it drops one, naming the
    // source ("history page", "live frame").
    static bool acceptsServerRecord(
        const QJsonObject &record, const ChatConversation &conversation, const char *source);
    // The store files every message the user sent under the chat with
    // oneself too; that chat holds only the ones sent to oneself.
    static bool belongsHere(const ChatMessage &message, const ChatConversation &conversation);
    // One page of history, newest first from the server, older than lastId
    // when given. Throws what the request throws.
    static QCoro::Task<QJsonArray> fetchPage(
        ApiClient &api, ChatConversation conversation, std::optional<qint64> lastId);

    // --- pages ---
    // The stored copy of the conversation (its topic only): its server
    // messages, then the local copies waiting in the box for the offline
    // queue and the ones still being posted, in the order they were made.
    void showStored(const QList<ChatMessage> &stored, const ChatConversation &conversation);
    // The ids of the listed server messages, taken before a page is asked
    // for: what is listed later and not among them came while it was on its
    // way.
    QSet<qint64> serverIds() const;
    // The newest page replaces the list. The server messages that came while
    // it was fetched (listed now, not in listedBeforeFetch, not on the page:
    // stored after the server read the page) follow it, then the local
    // copies to keep. stillQueued: the local ids the offline queue still holds.
    void showNewest(
        QList<ChatMessage> page, const QSet<qint64> &stillQueued, const QSet<qint64> &listedBeforeFetch);
    void prependOlder(const QList<ChatMessage> &page);
    // A page fetched after a reconnect: its messages replace or join the
    // listed ones, listed server messages from its oldest id on that it does
    // not hold were deleted meanwhile, and the list is put in id order.
    void merge(const QList<ChatMessage> &fetched);
    // Failed copies the offline queue has sent since leave the list; true
    // when one did.
    bool dropResentCopies(const QSet<qint64> &stillQueued);
    // Failed copies went to the box for the offline queue: only then is it
    // worth asking the box which ones it still holds.
    bool hasQueuedCopies() const { return !m_queuedCopies.isEmpty(); }

    // --- single messages ---
    int indexOf(qint64 id) const;
    ChatMessage *find(qint64 id);
    void append(const ChatMessage &message) { m_messages.append(message); }
    // True when the message was listed.
    bool remove(qint64 id);
    void clear() { m_messages.clear(); }
    // The first listed server id (0 when none): where an older page ends.
    qint64 firstServerId() const;
    // The newest listed server id (0 when none).
    qint64 newestServerId() const;
    // Every listed message in place, for frames that change many at once.
    QList<ChatMessage> &all() { return m_messages; }

    // --- local copies being posted ---
    void postStarted(qint64 localId) { m_inFlight.insert(localId); }
    // Until the next page brings the server's copy, the local one is marked
    // sent or failed; a failed one that reached the box (stored) is the
    // offline queue's now.
    void postEnded(qint64 localId, bool failed, bool stored);

private:
    QList<ChatMessage> localCopiesToKeep(const QSet<qint64> &stillQueued) const;
    bool wasResent(const ChatMessage &copy, const QSet<qint64> &stillQueued) const;

    QList<ChatMessage> m_messages;
    // Local copies whose post is still running.
    QSet<qint64> m_inFlight;
    // Failed local copies that reached the box for the offline queue: once
    // the queue has sent one, it leaves the box and the list.
    QSet<qint64> m_queuedCopies;
};
