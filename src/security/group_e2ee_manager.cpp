/*
 * Seals and opens group messages with one 32-byte symmetric key per group, kept in the secure
 * store, and passes that key between members. A message the stored key does not fit becomes a
 * placeholder and sends a request frame; a member holding the key wraps it for the requester, and
 * the reply goes through acceptKey, which weighs it against the stored key before stored messages
 * are decrypted again. Keys arriving as chat messages take the same path. Beside each key lies a
 * record whose message id serves as the key's age. Handlers recheck a LifeGuard between
 * suspensions.
 */
#include "security/group_e2ee_manager.h"

#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/group_key_desync_exception.h"
#include "security/group_key_wrapper.h"
#include "security/key_format.h"
#include "security/security_log.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringList>

namespace {

// Takes the place of a fingerprint for envelopes that name none. It is also sent as
// expected_fingerprint and compared in onRequestGroupKey, so clients have to agree on this text.
const QString kLegacy = QStringLiteral("legacy");
const QString kKeyMismatch = QStringLiteral("Ключ группы отсутствует или его отпечаток не совпадает");
constexpr int kMinPayloadSize = crypto::kNonceSize + crypto::kTagSize;

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Group 7 with a legacy envelope gives "req_key_7_legacy"; each missing key of a group is thus
// tracked on its own.
QString requestId(qint64 groupId, const QString &fingerprint)
{
    return QStringLiteral("req_key_%1_").arg(groupId) + fingerprint;
}

// An empty key counts as no key, so a desync reports that nothing is held instead of the
// fingerprint of zero bytes.
std::optional<QString> fingerprintOf(const std::optional<QByteArray> &key)
{
    if (!key || key->isEmpty())
        return std::nullopt;
    return keyFingerprint(*key);
}

// Indexed by KeyOrigin cast to int: the names must keep the order of the enum, and a new
// enumerator needs its entry here. The names end up in the stored source record.
const char *originName(int origin)
{
    static const char *const names[] = { "message", "share", "created" };
    return names[origin];
}

// Runs detached and may outlive the manager, so it is a free function that owns its arguments and
// watches the socket through a QPointer. Errors are logged and stop here, because no caller awaits
// the result.
QCoro::Task<void> sendFrame(QPointer<SocketProvider> socket, QJsonObject frame)
{
    if (!socket)
        co_return;
    // Read before the frame is moved into send; the log lines below still need it.
    const QString type = frame.value(QLatin1String("type")).toString();
    try {
        if (!co_await socket->send(std::move(frame)))
            qCWarning(lcSecurity).noquote()
                << QStringLiteral("GroupE2eeManager: the %1 frame was not sent: the socket is not connected")
                       .arg(type);
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("GroupE2eeManager: the %1 frame was not sent: ").arg(type) + errorText(error);
    }
}

} // namespace

// The services passed in are not owned and have to outlive the manager; only the wrapper belongs
// to it.
GroupE2eeManager::GroupE2eeManager(E2eeManager &e2ee, SecureStore &store, ApiClient &api,
    MessageStoreService &messages, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_messages(messages)
    , m_clock(clock)
    , m_wrapper(std::make_unique<GroupKeyWrapper>(e2ee))
{ }

GroupE2eeManager::~GroupE2eeManager() = default;

QString GroupE2eeManager::keyEntry(qint64 groupId)
{
    return QStringLiteral("group_key_%1").arg(groupId);
}

// For group 7 the key lies under group_key_7 and its record under group_key_source_7; writeKey
// writes the pair and acceptKey weighs new keys against it.
QString GroupE2eeManager::sourceEntry(qint64 groupId)
{
    return QStringLiteral("group_key_source_%1").arg(groupId);
}

qint64 GroupE2eeManager::now() const
{
    return m_clock.nowMs();
}

// An absent or empty entry gives nullopt, while an entry that is not 32 bytes of base64 throws.
// loadGroupKey is the variant that logs errors instead.
QCoro::Task<std::optional<QByteArray>> GroupE2eeManager::readGroupKey(qint64 groupId)
{
    const std::optional<QString> text = co_await m_store.read(keyEntry(groupId));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    const std::optional<QByteArray> key = crypto::decodeBase64Strict(text->trimmed());
    if (!key || key->size() != GroupKeyWrapper::kGroupKeySize)
        throw E2eeError(QStringLiteral("запись ключа группы не является 32 байтами в base64"));
    co_return key;
}

// A failed read looks like a group without a key. In acceptKey this means that an entry which
// cannot be read is replaced by the next key that arrives.
QCoro::Task<std::optional<QByteArray>> GroupE2eeManager::loadGroupKey(qint64 groupId)
{
    try {
        co_return co_await readGroupKey(groupId);
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("GroupE2eeManager: Ошибка чтения ключа группы %1: ").arg(groupId)
                + errorText(error);
    }
    co_return std::nullopt;
}

// Records the key as current for everything stored so far: with 200 as the newest id, a key
// message with id 180 will not replace it unless it answers a pending request.
QCoro::Task<void> GroupE2eeManager::storeGroupKey(qint64 groupId, QByteArray key)
{
    co_await writeKey(groupId, std::move(key), KeyOrigin::created, newestStoredMessageId(groupId));
}

QCoro::Task<void> GroupE2eeManager::writeKey(
    qint64 groupId, QByteArray key, KeyOrigin origin, qint64 currentAsOf)
{
    if (key.size() != GroupKeyWrapper::kGroupKeySize)
        throw E2eeError(QStringLiteral("ключ группы должен занимать 32 байта"));
    // A local reference, so that the second write does not reach the store through a manager that
    // went away during the first.
    SecureStore &store = m_store;
    co_await store.write(keyEntry(groupId), QString::fromLatin1(key.toBase64()));
    // Stored compactly, for example {"message_id":120,"via":"share"}; acceptKey reads back only
    // the id.
    const QJsonObject source {
        { QStringLiteral("via"), QLatin1String(originName(int(origin))) },
        { QStringLiteral("message_id"), currentAsOf },
    };
    co_await store.write(
        sourceEntry(groupId), QString::fromUtf8(QJsonDocument(source).toJson(QJsonDocument::Compact)));
}

// Gives 0 for a group without stored messages. A message without an id counts as 0, and the
// negative id of a local copy cannot win the maximum.
qint64 GroupE2eeManager::newestStoredMessageId(qint64 groupId) const
{
    qint64 newest = 0;
    for (const ChatMessage &message : m_messages.loadConversation(0, groupId))
        newest = std::max(newest, message.id().value_or(0));
    return newest;
}

// A pending legacy request is answered by whatever key arrives, since its envelope could not say
// which one it needs.
bool GroupE2eeManager::answersPendingRequest(qint64 groupId, const QByteArray &key) const
{
    return isRequestPending(groupId, keyFingerprint(key)) || isRequestPending(groupId, kLegacy);
}

// Returns true when the arrived key is the stored one afterwards. It is written when nothing is
// stored or a pending request asked for it; otherwise a different key needs a message id above the
// recorded one. With a record of 120, a key message with id 150 replaces the key, one with id 90
// is refused, and so is an unrequested share, which has no id.
QCoro::Task<bool> GroupE2eeManager::acceptKey(
    qint64 groupId, QByteArray key, KeyOrigin origin, std::optional<qint64> messageId)
{
    const LifeGuard self(this);
    const std::optional<QByteArray> stored = co_await loadGroupKey(groupId);
    if (!self.alive())
        co_return false;
    // Taken after the read above has resumed, so messages saved in the meantime count.
    const qint64 newestStored = newestStoredMessageId(groupId);
    const qint64 currentAsOf = messageId.value_or(newestStored);
    if (!stored || answersPendingRequest(groupId, key)) {
        // Nothing of the manager is touched after this await, so no liveness check follows;
        // callers make their own before going on.
        co_await writeKey(groupId, key, origin, currentAsOf);
        co_return true;
    }

    // What the stored key is current for. Without a readable record, it is
    // taken as current for everything stored so far.
    qint64 storedAsOf = newestStored;
    const std::optional<QString> sourceText = co_await m_store.read(sourceEntry(groupId));
    if (!self.alive())
        co_return false;
    if (sourceText) {
        if (const auto source = json::parseObject(sourceText->toUtf8()))
            storedAsOf = json::optInt(*source, QLatin1StringView("message_id")).value_or(newestStored);
    }

    // The same key again: only its record can move, and only forward. With a record of 120, id 150
    // raises it to 150 and id 90 leaves it; true in both cases lets the caller decrypt stored
    // messages.
    if (*stored == key) {
        if (messageId && *messageId > storedAsOf)
            co_await writeKey(groupId, key, origin, *messageId);
        co_return true;
    }
    if (messageId && *messageId > storedAsOf) {
        co_await writeKey(groupId, key, origin, *messageId);
        co_return true;
    }
    qCWarning(lcSecurity).noquote() << "GroupE2eeManager:"
                                    << QStringLiteral(
                                           "a key for group %1 (%2) was not stored: the stored key is newer")
                                           .arg(groupId)
                                           .arg(QLatin1String(originName(int(origin))));
    co_return false;
}

QCoro::Task<QString> GroupE2eeManager::encryptForGroup(QString text, qint64 groupId)
{
    // The throwing read, not loadGroupKey: a damaged entry must end in an error here and not pass
    // for a group without a key.
    const std::optional<QByteArray> key = co_await readGroupKey(groupId);
    if (!key)
        co_return text;
    co_return encryptWithGroupKey(text, *key);
}

QString GroupE2eeManager::encryptWithGroupKey(const QString &text, const QByteArray &key)
{
    if (key.size() != GroupKeyWrapper::kGroupKeySize)
        throw E2eeError(QStringLiteral("ключ группы должен занимать 32 байта, а не %1").arg(key.size()));
    // Every member seals under this same key, so a counter kept on one device could not rule out a
    // repeated nonce; a random one needs no coordination.
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, text.toUtf8());
    return kGroupEnvelopeV1Prefix + keyFingerprint(key) + QLatin1Char(':')
        + QString::fromLatin1((nonce + sealed.tag + sealed.ciphertext).toBase64());
}

// Works on its arguments alone, which lets new messages and the pass over stored ones share it.
// Text without the marker comes back untrimmed. The exception carries the fingerprint the envelope
// asked for, and decryptGroupMessage turns that into a key request.
QString GroupE2eeManager::decryptWithGroupKey(const QString &text, const std::optional<QByteArray> &key)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(kGroupEnvelopePrefix))
        return text;
    const bool haveKey = key && !key->isEmpty();
    if (trimmed.startsWith(kGroupEnvelopeV1Prefix)) {
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        if (parts.size() >= 4) {
            // In "GRP_E2E:v1:abc:QUJD" this is "abc". A held key with another fingerprint is
            // refused without trying the cipher.
            const QString named = parts.at(2);
            if (haveKey && keyFingerprint(*key) == named)
                return decryptGroupPayload(parts.mid(3).join(QLatin1Char(':')), *key, named);
            throw GroupKeyDesyncException(named, fingerprintOf(key), kKeyMismatch);
        }
    }
    // Reached by legacy envelopes and by v1 texts with fewer than four parts, neither of which
    // yields a fingerprint to compare.
    if (!haveKey)
        throw GroupKeyDesyncException(kLegacy, std::nullopt, kKeyMismatch);
    return decryptGroupPayload(trimmed.mid(kGroupEnvelopePrefix.size()).trimmed(), *key, kLegacy);
}

QString GroupE2eeManager::decryptGroupPayload(
    const QString &payload, const QByteArray &key, const QString &envelopeFingerprint)
{
    QString failure;
    // Only canonical base64 is accepted, unlike in one-to-one envelopes: a wrapped or unpadded
    // payload counts as a failure.
    const std::optional<QByteArray> raw = crypto::decodeBase64Strict(payload);
    if (!raw) {
        failure = QStringLiteral("некорректный base64");
    } else if (raw->size() < kMinPayloadSize) {
        // Fewer than 28 bytes cannot hold nonce and tag, so the payload is returned as text:
        // "GRP_E2E:note" gives "note".
        return payload;
    } else {
        try {
            const std::optional<QByteArray> opened = crypto::chachaOpen(key, raw->left(crypto::kNonceSize),
                raw->mid(crypto::kNonceSize, crypto::kTagSize), raw->mid(kMinPayloadSize));
            if (!opened) {
                failure = QStringLiteral("несовпадение тега Poly1305");
            } else if (std::optional<QString> text = crypto::decodeUtf8Strict(*opened)) {
                return *text;
            } else {
                failure = QStringLiteral("расшифрованный текст не является UTF-8");
            }
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    qCWarning(lcSecurity).noquote() << "GroupE2eeManager: Symmetric group decryption failure:" << failure;
    // Names the envelope's fingerprint even when it equals that of the key in hand, so a message
    // damaged on its way also leads decryptGroupMessage to request the key.
    throw GroupKeyDesyncException(envelopeFingerprint, fingerprintOf(key),
        QStringLiteral("Ошибка дешифрования MAC группы: ") + failure);
}

// Failures become text to show: a key that does not fit gives the sync placeholder and a request,
// other exceptions the error placeholder.
QCoro::Task<QString> GroupE2eeManager::decryptGroupMessage(
    qint64 groupId, qint64 myId, QString text, SocketProvider *socket)
{
    if (!text.trimmed().startsWith(kGroupEnvelopePrefix))
        co_return text;
    const LifeGuard self(this);
    // The socket may be destroyed while the key is read; the pointer is then null and sendFrame
    // drops the frame.
    QPointer<SocketProvider> guardedSocket(socket);
    try {
        const std::optional<QByteArray> key = co_await loadGroupKey(groupId);
        co_return decryptWithGroupKey(text, key);
    } catch (const GroupKeyDesyncException &error) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("GroupE2eeManager: Обнаружена рассинхронизация ключа группы! ") + error.text();
        if (self.alive())
            this->requestGroupKey(error.expected(), groupId, myId, guardedSocket.data());
        co_return groupKeySyncPlaceholder();
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << "GroupE2eeManager: Неизвестная ошибка расшифровки группы:" << errorText(error);
    }
    co_return groupDecryptErrorPlaceholder();
}

// Serves two callers: requestGroupKey uses it to hold back repeats, acceptKey to let a requested
// key in whatever its age. Changing the window changes both. At exactly kRequestWindowMs the
// request is over.
bool GroupE2eeManager::isRequestPending(qint64 groupId, const QString &fingerprint) const
{
    const auto it = m_pendingRequests.constFind(requestId(groupId, fingerprint));
    return it != m_pendingRequests.constEnd() && now() - *it < kRequestWindowMs;
}

void GroupE2eeManager::requestGroupKey(
    QString expectedFingerprint, qint64 groupId, qint64 myId, SocketProvider *socket)
{
    if (isRequestPending(groupId, expectedFingerprint))
        return;
    // Entered before the frame leaves, so further messages sealed with the same missing key find
    // it and send nothing. The entry stays when sending fails, and the next attempt waits until
    // the window has passed.
    m_pendingRequests.insert(requestId(groupId, expectedFingerprint), now());
    detach(sendFrame(socket,
               QJsonObject {
                   { QStringLiteral("type"), QString(frame_type::kRequestGroupKey) },
                   { QStringLiteral("group_id"), groupId },
                   { QStringLiteral("requester_id"), myId },
                   { QStringLiteral("expected_fingerprint"), expectedFingerprint },
               }),
        QStringLiteral("GroupE2eeManager: sending a frame"));
}

// Asked for at each use and not kept by this class, so a member's changed public key takes effect
// with the next share.
QCoro::Task<std::optional<QByteArray>> GroupE2eeManager::profileKey(qint64 userId)
{
    const QJsonObject profile = co_await m_api.getProfile(userId);
    co_return parseKeyBytes(profile.value(QLatin1String("public_key")));
}

// A failed request throws, and the handlers that call this then drop the event. An entry without
// an id matches no user, not even 0.
QCoro::Task<bool> GroupE2eeManager::isMember(qint64 groupId, qint64 userId)
{
    const QJsonArray members = co_await m_api.getGroupMembers(groupId);
    for (const QJsonValue &member : members) {
        if (json::optInt(member.toObject(), QLatin1StringView("id")) == userId)
            co_return true;
    }
    co_return false;
}

// The membership check has to stay ahead of sealing, as it is what keeps the key inside the group.
// The local key is compared first, so a client that cannot help makes no server requests.
QCoro::Task<void> GroupE2eeManager::onRequestGroupKey(QJsonObject event, qint64 myId, SocketProvider *socket)
{
    const qint64 groupId = json::intOr(event, QLatin1StringView("group_id"), 0);
    const qint64 requester = json::intOr(event, QLatin1StringView("requester_id"), 0);
    const QJsonValue expectedValue = event.value(QLatin1String("expected_fingerprint"));
    // A missing or non-string fingerprint is handled like a legacy one: whatever key is held may
    // be offered.
    const std::optional<QString> expected
        = expectedValue.isString() ? std::optional<QString>(expectedValue.toString()) : std::nullopt;
    // A missing group_id reads as 0 and ends here, as does a request of our own.
    if (groupId <= 0 || requester == myId)
        co_return;

    const LifeGuard self(this);
    QPointer<SocketProvider> guardedSocket(socket);
    try {
        const std::optional<QByteArray> key = co_await loadGroupKey(groupId);
        // A legacy envelope names no key, and any key of the group opens it.
        if (!self.alive() || !key || (expected && *expected != kLegacy && *expected != keyFingerprint(*key)))
            co_return;
        if (!co_await this->isMember(groupId, requester) || !self.alive()) {
            qCWarning(lcSecurity).noquote() << QStringLiteral(
                "GroupE2eeManager: a key request for group %1 from user %2, who is no member, is ignored")
                                                   .arg(groupId)
                                                   .arg(requester);
            co_return;
        }
        // The key is wrapped for the public key in the requester's profile; the event contributes
        // only the user id.
        const std::optional<QByteArray> requesterKey = co_await this->profileKey(requester);
        if (!self.alive() || !requesterKey)
            co_return;
        const QString payload = co_await this->m_wrapper->seal(*key, *requesterKey);
        if (!self.alive())
            co_return;
        detach(sendFrame(guardedSocket,
                   QJsonObject {
                       { QStringLiteral("type"), QString(frame_type::kShareGroupKey) },
                       { QStringLiteral("group_id"), groupId },
                       { QStringLiteral("target_user_id"), requester },
                       { QStringLiteral("sender_id"), myId },
                       { QStringLiteral("key_payload"), payload },
                   }),
            QStringLiteral("GroupE2eeManager: sending a frame"));
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("GroupE2eeManager: the key of group %1 was not shared with user %2: ")
                    .arg(groupId)
                    .arg(requester)
                + errorText(error);
    }
}

// Handles the reply to a request: membership of the sender is settled before the payload is
// opened, and acceptKey decides before anything is stored. onKey runs only for an accepted key.
QCoro::Task<void> GroupE2eeManager::onShareGroupKey(QJsonObject event, qint64 myId, KeyCallback onKey)
{
    const qint64 target = json::intOr(event, QLatin1StringView("target_user_id"), 0);
    const qint64 sender = json::intOr(event, QLatin1StringView("sender_id"), 0);
    const qint64 groupId = json::intOr(event, QLatin1StringView("group_id"), 0);
    const QJsonValue payload = event.value(QLatin1String("key_payload"));
    if (target != myId || !payload.isString() || payload.toString().isEmpty() || groupId <= 0)
        co_return;

    const LifeGuard self(this);
    try {
        if (!co_await isMember(groupId, sender) || !self.alive()) {
            qCWarning(lcSecurity).noquote() << QStringLiteral(
                "GroupE2eeManager: a key share for group %1 from user %2, who is no member, is ignored")
                                                   .arg(groupId)
                                                   .arg(sender);
            co_return;
        }
        const std::optional<QByteArray> senderKey = co_await this->profileKey(sender);
        if (!self.alive() || !senderKey)
            co_return;
        const QByteArray key = co_await this->m_wrapper->open(payload.toString(), *senderKey);
        // A share has no place in the message history, hence nullopt: a key that differs from the
        // stored one gets in only while a request for it is pending.
        if (!self.alive() || !co_await this->acceptKey(groupId, key, KeyOrigin::share, std::nullopt)
            || !self.alive())
            co_return;
        // Comes before the callback, so that a conversation reloaded from onKey already has its
        // texts rewritten.
        co_await this->redecryptStoredMessages(groupId, key);
        if (onKey)
            onKey(key);
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << "GroupE2eeManager: Ошибка дешифрования полученного ключа группы:" << errorText(error);
    }
}

// Returns what the chat shows in place of a key message. A text that is no key envelope, lacks a
// positive group id or comes from a sender without a public key is returned unchanged.
QCoro::Task<QString> GroupE2eeManager::importKeyMessage(QJsonObject message)
{
    const QString text = json::textOr(message, QLatin1StringView("text"));
    const std::optional<qint64> groupId = json::optInt(message, QLatin1StringView("group_id"));
    if (!text.trimmed().startsWith(kGroupKeyEnvelopePrefix) || !groupId || *groupId <= 0)
        co_return text;
    const qint64 sender = json::intOr(message, QLatin1StringView("sender_id"), 0);

    const LifeGuard self(this);
    // Outside the try block: a failed profile request reaches the caller as an exception and does
    // not become the import error text.
    const std::optional<QByteArray> senderKey = co_await profileKey(sender);
    if (!senderKey)
        co_return text;
    try {
        // Caught below, so a manager that went away yields the error text and not the success one.
        if (!self.alive())
            throw E2eeError(QStringLiteral("GroupE2eeManager is gone"));
        const QByteArray key = co_await this->m_wrapper->open(text, *senderKey);
        if (!self.alive())
            throw E2eeError(QStringLiteral("GroupE2eeManager is gone"));
        const std::optional<qint64> messageId = json::optInt(message, QLatin1StringView("id"));
        // A local copy's negative id says nothing about its age on the server.
        const bool accepted = co_await this->acceptKey(
            *groupId, key, KeyOrigin::message, messageId && *messageId > 0 ? messageId : std::nullopt);
        if (accepted && self.alive())
            co_await this->redecryptStoredMessages(*groupId, key);
        // Also shown when acceptKey refused the key: the envelope did open, but the stored key is
        // the newer one.
        co_return QStringLiteral("🔑 [Ключи шифрования группы успешно получены]");
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << "GroupE2eeManager: Error processing group key:" << errorText(error);
    }
    co_return QStringLiteral("❌ [Ошибка импорта ключей шифрования группы]");
}

// The body never suspends, so it uses members without a LifeGuard; adding a co_await inside would
// call for one.
QCoro::Task<void> GroupE2eeManager::redecryptStoredMessages(qint64 groupId, QByteArray key)
{
    try {
        for (ChatMessage message : m_messages.loadConversation(0, groupId)) {
            const QString text = message.text();
            if (!text.startsWith(kGroupEnvelopePrefix)
                && !text.contains(QStringLiteral("Синхронизация ключа"))
                && !text.contains(QStringLiteral("ошибка дешифрования")))
                continue;
            // A handler for each message: an envelope sealed with another key of the group throws
            // here, and the loop goes on with the rest.
            try {
                QJsonObject &record = message.json();
                record.insert(QStringLiteral("text"), decryptWithGroupKey(text, key));
                const std::optional<QString> rich = message.richText();
                if (rich && rich->startsWith(kGroupEnvelopePrefix))
                    record.insert(QStringLiteral("rich_text"), decryptWithGroupKey(*rich, key));
                // Both fields are saved together: if the rich text does not open, this line is
                // skipped and the stored message keeps its sealed text as well.
                m_messages.save(message);
            } catch (const std::exception &error) {
                qCWarning(lcSecurity).noquote()
                    << QStringLiteral("GroupE2eeManager: Ошибка перерасшифровки сообщения %1: ")
                            .arg(json::toText(message.json().value(QLatin1String("id"))))
                        + errorText(error);
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << "GroupE2eeManager: Ошибка обновления базы данных после восстановления ключа:"
            << errorText(error);
    }
    // With no co_await in the body, this statement is what makes the function a coroutine.
    co_return;
}
