#pragma once

#include "core/async/lifetime.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ApiClient;
class ChatMessage;
class MessageStoreService;
class Preferences;
class SecureStore;
class SocketProvider;

// Sends again what the box "messages" holds as not yet accepted by the server
// (records whose "status" is "pending" or "error"), oldest first: uploads a
// local attachment, seals the texts when a key is known, posts the message and
// puts the server's record in place of the local one. Runs after every socket
// connect, one run at a time.
//
// Only this client's own copies of the signed-in user's messages are sent:
// nothing the server put into the box can make the client post it. Each goes
// to the conversation the chat lists it in, a group copy to its group alone
// and any other to its receiver, whatever else its fields name.
//
// A record that cannot be sealed with a known key is never sent in clear: it is
// marked failed and the run goes on. Neither is a copy written sealed whose
// key the look-up now says is gone: a server could otherwise downgrade it. A network failure marks the record
// failed and ends the run; the rest waits for the next connect. A copy the server has accepted never stays
// pending.
//
// The server has no key to recognise a message posted twice, so the client
// never posts one twice: a post that got no answer (a time-out, a connection
// lost) keeps its exact body with the copy. Before that copy goes again the
// conversation's newest page is read; a record of the user with the same
// text (the same sealed bytes) and file, newer than what the client knew when
// it first posted, is the copy arrived: it takes the copy's place and nothing
// is posted. Otherwise the kept body goes unchanged, never a new sealing. A
// post the server refused (an error status) kept nothing: it is sealed and
// sent again as any other copy. A kept body addressed to another
// conversation than the copy's is never posted: the copy is marked failed.
//
// Sealing belongs to the end-to-end layer above the core, which gives its
// functions (installSecurityServices does). Give functions that return the
// task of a member or free coroutine: a capturing coroutine lambda would dangle.
class OfflineQueueService : public QObject
{
    Q_OBJECT
public:
    // The assistant account: never sealed for.
    static constexpr qint64 kAssistantId = 777;

    // Seals a text for a peer whose "public_key" the server named (as it came);
    // throws when that is no usable key or sealing fails.
    using SealForPeer = std::function<QCoro::Task<QString>(QString text, QJsonValue peerPublicKey)>;
    // Seals a text with a 32-byte group key; throws when it cannot.
    using SealWithGroupKey = std::function<QString(const QString &text, const QByteArray &groupKey)>;

    // The signed-in user is read from `preferences` at each run.
    OfflineQueueService(ApiClient &api, MessageStoreService &messages, SecureStore &secureStore,
        const Preferences &preferences, QObject *parent = nullptr);
    ~OfflineQueueService() override;

    void setSealForPeer(SealForPeer seal);
    void setSealWithGroupKey(SealWithGroupKey seal);

    // Every connect of this socket starts a run of its own, after the connect
    // step (queued). Failures escaping a run are logged.
    void attach(SocketProvider &socket);

    // One run; returns at once while another is in progress.
    QCoro::Task<void> sync();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // A run that did some work (or found nothing) has ended.
    void runFinished();

private:
    enum class Outcome { next, stop };

    void startRun();
    QCoro::Task<void> runDetached();
    QCoro::Task<Outcome> sendRecord(ChatMessage record, qint64 myId);
    QCoro::Task<Outcome> resendUnanswered(ChatMessage record, qint64 localId, qint64 myId);
    QCoro::Task<Outcome> post(ChatMessage record, qint64 localId, QJsonObject body);
    // The server's record of a copy takes its place in the box.
    void keepServerCopy(qint64 localId, ChatMessage sent);
    QCoro::Task<std::optional<QByteArray>> readGroupKey(qint64 groupId);

    ApiClient &m_api;
    MessageStoreService &m_messages;
    SecureStore &m_secureStore;
    const Preferences &m_preferences;
    SealForPeer m_sealForPeer;
    SealWithGroupKey m_sealWithGroupKey;
    bool m_running = false;
    // Server records that took the place of a copy during this run: no
    // second copy of the same text can be taken for one of them.
    QSet<qint64> m_claimedIds;
    Lifetime m_lifetime;
};
