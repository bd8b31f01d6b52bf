#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ApiClient;
class E2eeManager;
class GroupKeyWrapper;
class MessageStoreService;
class SecureStore;
class SocketProvider;

// Group end-to-end encryption. A group is encrypted on this device while the
// secure store holds its 32-byte key under "group_key_<id>"; texts to it are
// sealed into "GRP_E2E:v1:<key fingerprint>:<base64(nonce ‖ tag ‖
// ciphertext)>". A member without the key asks the others over the socket
// ("request_group_key", at most once per group and fingerprint in 15 s) and a
// member who holds it answers with the key sealed for the requester
// ("share_group_key"); once a key arrives, stored envelopes are opened again.
//
// Beside each key the store keeps where it came from ("group_key_source_<id>":
// the message that carried it, or the newest stored message of the group when
// a share or this device made it), so that a key found in an older message
// while paging back through history never replaces a newer one.
class GroupE2eeManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestWindowMs = 15000;

    // Called with a key that a share delivered and that was stored.
    using KeyCallback = std::function<void(QByteArray key)>;

    // Key requests are timed on `clock`.
    GroupE2eeManager(E2eeManager &e2ee, SecureStore &store, ApiClient &api, MessageStoreService &messages,
        Clock &clock, QObject *parent = nullptr);
    ~GroupE2eeManager() override;

    // "group_key_" + the decimal id.
    static QString keyEntry(qint64 groupId);
    static QString sourceEntry(qint64 groupId);

    GroupKeyWrapper &keyWrapper() const { return *m_wrapper; }

    // nullopt when none is stored; an entry that cannot be read or decoded to
    // 32 bytes is logged and also gives nullopt.
    QCoro::Task<std::optional<QByteArray>> loadGroupKey(qint64 groupId);
    // Writes the key, replacing any earlier one, as made or chosen on this
    // device (current as of the group's newest stored message).
    QCoro::Task<void> storeGroupKey(qint64 groupId, QByteArray key);

    // The text unchanged when no key is stored. A key that cannot be read
    // throws: a group that may be encrypted never gets a text in clear.
    QCoro::Task<QString> encryptForGroup(QString text, qint64 groupId);
    // Throws E2eeError for a key that is not 32 bytes.
    static QString encryptWithGroupKey(const QString &text, const QByteArray &key);

    // What a received group text is shown as; never throws. A text the stored
    // key cannot open asks the other members for the key the envelope names.
    QCoro::Task<QString> decryptGroupMessage(
        qint64 groupId, qint64 myId, QString text, SocketProvider *socket);
    // The text itself when it is no group envelope; throws GroupKeyDesyncException.
    static QString decryptWithGroupKey(const QString &text, const std::optional<QByteArray> &key);
    static QString decryptGroupPayload(
        const QString &payload, const QByteArray &key, const QString &envelopeFingerprint);

    // Sends "request_group_key" unless the same group and fingerprint was asked
    // for within the last 15 s.
    void requestGroupKey(QString expectedFingerprint, qint64 groupId, qint64 myId, SocketProvider *socket);
    bool isRequestPending(qint64 groupId, const QString &fingerprint) const;

    // The two frame handlers of the conversation. Neither throws.
    QCoro::Task<void> onRequestGroupKey(QJsonObject event, qint64 myId, SocketProvider *socket);
    QCoro::Task<void> onShareGroupKey(QJsonObject event, qint64 myId, KeyCallback onKey);

    // A group message whose text is a key envelope ("GK_E2E:"): opens it with
    // the sender's public key and stores the key unless the stored one is
    // newer. Gives what the message is shown as: the text as it came when the
    // sender has no readable key, else "🔑 [Ключи шифрования группы успешно
    // получены]" or "❌ [Ошибка импорта ключей шифрования группы]". Never throws.
    QCoro::Task<QString> importKeyMessage(QJsonObject message);

    // Opens again the group's stored messages that are envelopes or show a
    // key placeholder, and saves them.
    QCoro::Task<void> redecryptStoredMessages(qint64 groupId, QByteArray key);

private:
    enum class KeyOrigin { message, share, created };

    qint64 now() const;
    // Throws SecureStoreError or E2eeError when the entry cannot be read.
    QCoro::Task<std::optional<QByteArray>> readGroupKey(qint64 groupId);
    // Stores the key when none is stored, when it answers this device's own
    // pending request, or when it comes from a message newer than what the
    // stored key is current for. True when the key is now the stored one.
    QCoro::Task<bool> acceptKey(
        qint64 groupId, QByteArray key, KeyOrigin origin, std::optional<qint64> messageId);
    QCoro::Task<void> writeKey(qint64 groupId, QByteArray key, KeyOrigin origin, qint64 currentAsOf);
    QCoro::Task<std::optional<QByteArray>> profileKey(qint64 userId);
    QCoro::Task<bool> isMember(qint64 groupId, qint64 userId);
    // The highest server id among the group's stored messages (0 for none).
    qint64 newestStoredMessageId(qint64 groupId) const;
    bool answersPendingRequest(qint64 groupId, const QByteArray &key) const;

    SecureStore &m_store;
    ApiClient &m_api;
    MessageStoreService &m_messages;
    Clock &m_clock;
    std::unique_ptr<GroupKeyWrapper> m_wrapper;
    // "req_key_<group>_<fingerprint>" -> when it was asked for.
    QHash<QString, qint64> m_pendingRequests;
};
