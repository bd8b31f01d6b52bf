/*
 * Sends the user's unsent local copies to the server when the connection comes up, one at a time
 * and oldest first. A run reads the pending copies from the message store; for each it uploads a
 * local file, seals the texts when the conversation has a key, posts the body and puts the
 * server's record in the copy's place. A copy whose post may have arrived keeps the posted body,
 * and the next run searches the history before posting it again. m_running allows one run at a
 * time, and m_claimedIds records which server messages a run has already matched to a copy. The
 * service may be destroyed during a wait, so the life guard is asked before members are used
 * again.
 */
#include "core/store/offline_queue_service.h"

#include "core/async/detach.h"
#include "core/core_log.h"
#include "core/net/api_client.h"
#include "core/net/frame_router.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "core/session/session.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "db/key.h"
#include "platform/secure_store.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

constexpr int kGroupKeySize = 32;

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// When the record was made, for sending oldest first. A local copy's id is
// minus its creation time; other records say when in "time".
std::optional<qint64> createdAt(const ChatMessage &record)
{
    const qint64 id = record.id().value_or(0);
    // Id -1700000000000 gives 1700000000000, milliseconds since the epoch.
    if (id < 0)
        return -id;
    const QDateTime time = QDateTime::fromString(record.time(), Qt::ISODateWithMs);
    if (time.isValid())
        return time.toMSecsSinceEpoch();
    return std::nullopt;
}

// Reverses the order pendingMessages() gives for local copies: of -2000 and -1000, the second was
// made first (1000 before 2000) and goes out first, though its id is the larger.
void sortOldestFirst(QList<ChatMessage> &records)
{
    std::stable_sort(records.begin(), records.end(), [](const ChatMessage &a, const ChatMessage &b) {
        const std::optional<qint64> ta = createdAt(a);
        const std::optional<qint64> tb = createdAt(b);
        // Records without a known time keep the server's id order, before the dated ones.
        const qint64 ka = ta.value_or(std::numeric_limits<qint64>::min());
        const qint64 kb = tb.value_or(std::numeric_limits<qint64>::min());
        if (ka != kb)
            return ka < kb;
        return a.id().value_or(0) < b.id().value_or(0);
    });
}

// Where a copy goes: the conversation the chat lists it in. A group's copy
// goes to the group alone, whatever receiver it also names; any other copy of
// the user's goes to its receiver.
struct Destination
{
    std::optional<qint64> groupId;
    std::optional<qint64> receiverId;
};

Destination destinationOf(const ChatMessage &record)
{
    // A group id of 0 means no group, so such a copy falls through to its receiver.
    if (const std::optional<qint64> group = record.groupId(); group && *group > 0)
        return { group, std::nullopt };
    return { std::nullopt, record.receiverId() };
}

// Whether a kept body is addressed to the copy's own conversation.
bool addressedTo(const QJsonObject &body, const Destination &destination)
{
    // An absent, zero or negative id reads as "not named". For a copy of group 7, a body with
    // group 7 and receiver 0 matches; one that also names receiver 5 does not.
    const auto named = [&body](const char *key) {
        const std::optional<qint64> id = json::optInt(body, QLatin1StringView(key));
        return id && *id > 0 ? id : std::nullopt;
    };
    return named("group_id") == destination.groupId && named("receiver_id") == destination.receiverId;
}

// Builds the key only to see whether that throws; the key itself is dropped.
bool canBeKey(qint64 id)
{
    try {
        ChatMessage::boxKey(id);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// The references are kept, not copies, so all four objects must outlive the service.
OfflineQueueService::OfflineQueueService(ApiClient &api, MessageStoreService &messages,
    SecureStore &secureStore, const Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_messages(messages)
    , m_secureStore(secureStore)
    , m_preferences(preferences)
{ }

OfflineQueueService::~OfflineQueueService() = default;

// Until a function is set, a one-to-one copy whose receiver has a public key is marked failed; its
// text does not go out open instead.
void OfflineQueueService::setSealForPeer(SealForPeer seal)
{
    m_sealForPeer = std::move(seal);
}

void OfflineQueueService::setSealWithGroupKey(SealWithGroupKey seal)
{
    m_sealWithGroupKey = std::move(seal);
}

void OfflineQueueService::attach(SocketProvider &socket)
{
    socket.frames().subscribe(this).onPlain(frame_type::kConnectionStatus, [this](const QJsonObject &frame) {
        // Only a boolean true starts a run; a frame with 1 or without the field does not.
        if (frame.value(QLatin1String("connected")) != QJsonValue(true))
            return;
        // Queued: the run starts as a task of its own once the connect step is through.
        QMetaObject::invokeMethod(this, &OfflineQueueService::startRun, Qt::QueuedConnection);
    });
}

void OfflineQueueService::startRun()
{
    detach(runDetached(), QStringLiteral("OfflineQueueService: the run"));
}

// Nobody awaits a detached task, so an exception leaving sync() has to be caught and logged here.
QCoro::Task<void> OfflineQueueService::runDetached()
{
    try {
        co_await sync();
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "SocketProvider: Сбой автосинхронизации офлайн-очереди:"
                                    << errorText(error);
    }
}

QCoro::Task<void> OfflineQueueService::sync()
{
    // A call during a run returns at once and is not remembered. It comes before the guard below
    // exists, so it neither clears the flag of the running one nor emits runFinished.
    if (m_running)
        co_return;
    // Set before the first suspension: a second call can only come in while this one waits, and
    // then finds the flag up.
    m_running = true;
    const LifeGuard self = m_lifetime.guard();
    // Clears the flag however the run ends, unless the service went with it.
    struct RunningGuard
    {
        OfflineQueueService *service;
        LifeGuard self;
        ~RunningGuard()
        {
            if (self.alive()) {
                // The flag falls before the signal, so a slot on runFinished may start the next
                // run straight away. The signal also follows a run that found nothing to send.
                service->m_running = false;
                Q_EMIT service->runFinished();
            }
        }
    } guard { this, self };

    try {
        QList<ChatMessage> records = m_messages.pendingMessages();
        // Only what the signed-in user wrote goes out in the user's name.
        const std::optional<qint64> myId = Session::read(m_preferences).myId;
        // Without a signed-in id every record is removed, and the empty list ends the run before
        // *myId is read further down.
        const qsizetype foreign = records.removeIf(
            [&](const ChatMessage &record) { return !myId || record.senderId() != *myId; });
        if (foreign > 0)
            qCWarning(lcCore).noquote()
                << QStringLiteral("OfflineQueueService: %1 queued copies of another user are not sent")
                       .arg(foreign);
        if (records.isEmpty())
            co_return;
        sortOldestFirst(records);
        qCInfo(lcCore).noquote() << QStringLiteral(
            "OfflineQueueService: Обнаружено сообщений для синхронизации: %1")
                                        .arg(records.size());
        // Claims count within one run; the ids matched by the last one are forgotten here.
        m_claimedIds.clear();
        for (const ChatMessage &record : std::as_const(records)) {
            // The list was read when the run began: a copy deleted since
            // (its chat was deleted) must not reach the server after all.
            if (const std::optional<qint64> id = record.id(); id && !m_messages.holds(*id))
                continue;
            const Outcome outcome = co_await sendRecord(record, *myId);
            // The alive test comes first, since after it fails the loop must not touch m_messages
            // again. On stop the remaining copies stay in the store as they were, and the next run
            // picks them up.
            if (!self.alive() || outcome == Outcome::stop)
                co_return;
        }
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "OfflineQueueService: Исключение при синхронизации:"
                                    << errorText(error);
    }
}

// No key and a damaged key are different answers. Without a key the caller may post the text as
// written; a damaged one throws, so that the caller marks the copy failed instead of posting a
// group text unsealed.
QCoro::Task<std::optional<QByteArray>> OfflineQueueService::readGroupKey(qint64 groupId)
{
    const std::optional<QString> text
        = co_await m_secureStore.read(QStringLiteral("group_key_%1").arg(groupId));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // Without the abort option the decoder skips characters that are not base64 and could still
    // yield bytes. 32 bytes are 44 characters with padding; trimming first lets a trailing newline
    // pass.
    const auto decoded
        = QByteArray::fromBase64Encoding(text->trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kGroupKeySize)
        throw std::runtime_error("the stored group key is not 32 bytes of base64");
    co_return decoded.decoded;
}

// Takes the record by value, because the coroutine changes it and uses it after suspensions.
// `next` lets the run go on to the following copy, `stop` ends it.
QCoro::Task<OfflineQueueService::Outcome> OfflineQueueService::sendRecord(ChatMessage record, qint64 myId)
{
    const std::optional<qint64> id = record.id();
    // The id is also the key in the box, so without one the copy cannot even be marked failed.
    if (!id) {
        qCWarning(lcCore).noquote()
            << "OfflineQueueService: a queued record without an integer id is skipped";
        co_return Outcome::next;
    }
    const qint64 localId = *id;
    // A kept body was already uploaded and sealed when it was first posted, so this path skips
    // both steps. Sealing again could give other bytes, and the search in the history would no
    // longer match.
    if (record.json().value(QLatin1String(ChatMessage::kPostedBodyKey)).isObject())
        co_return co_await resendUnanswered(std::move(record), localId, myId);
    const LifeGuard self = m_lifetime.guard();
    ApiClient &api = m_api;
    MessageStoreService &messages = m_messages;

    // Attachment: a local file goes up first, once.
    QString address = record.fileUrl();
    if (!address.isEmpty()
        && (address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1String("file://")))) {
        QString path = address;
        if (path.startsWith(QLatin1String("file://")))
            path.remove(0, 7);
        if (!QFileInfo(path).isFile()) {
            qCWarning(lcCore).noquote()
                << "OfflineQueueService: Локальный файл отсутствует на диске. Ошибка.";
            // "error" does not take the copy out of the queue: pendingMessages() returns it again,
            // so a later run tries once more if the file is back.
            messages.markFailed(localId);
            co_return Outcome::next;
        }
        // The path names the user's folders and the file: it stays out of the log.
        qCInfo(lcCore).noquote() << "OfflineQueueService: Загрузка офлайн-файла на сервер";
        const std::optional<QString> uploaded = co_await api.uploadFile(path);
        if (!self.alive())
            co_return Outcome::stop;
        if (!uploaded) {
            qCWarning(lcCore).noquote() << "OfflineQueueService: Ошибка загрузки файла на сервер. Пропуск.";
            messages.markFailed(localId);
            co_return Outcome::next;
        }
        record.json().insert(QStringLiteral("file_url"), *uploaded);
        // Stored at once, so a failure in sealing or posting leaves the copy with the server's
        // address in place of the local path. The texts in `record` are still open at this point,
        // as the box keeps them.
        messages.saveOwnCopy(record);
        address = *uploaded;
    }

    // Sealing: with a known key, sealed or not sent at all.
    const QJsonObject &fields = record.json();
    // Sealing changes only these locals. `record` keeps the text as written, and it is `record`
    // that goes back into the box after the post.
    QString text = record.text();
    QJsonValue rich = fields.value(QLatin1String("rich_text"));
    const auto [groupId, receiverId] = destinationOf(record);
    // Tells a conversation that never had a key from one whose key is gone. The first may be
    // posted open; the second must fail, or a text written as sealed would leave in the clear.
    const bool writtenSealed = json::isTrue(fields.value(QLatin1String(ChatMessage::kSealedKey)));
    try {
        if (groupId) {
            const std::optional<QByteArray> key = co_await readGroupKey(*groupId);
            if (!self.alive())
                co_return Outcome::stop;
            if (key) {
                if (!m_sealWithGroupKey)
                    throw std::runtime_error("nothing can seal a group text on this client");
                text = m_sealWithGroupKey(text, *key);
                // The rich text carries the same words as the plain one, so it is sealed too. An
                // empty or absent one has nothing to hide and stays as it is.
                if (rich.isString() && !rich.toString().isEmpty())
                    rich = m_sealWithGroupKey(rich.toString(), *key);
            } else if (writtenSealed) {
                throw std::runtime_error("the group key this message was written under is gone");
            }
        } else if (receiverId && *receiverId != kAssistantId) {
            // Not reached for kAssistantId, whose messages are posted as written without a lookup.
            const PublicKeyLookup lookup = co_await api.getPublicKey(*receiverId);
            if (!self.alive())
                co_return Outcome::stop;
            // A failed lookup is not "no key": going on would post the text open whenever the
            // request for the key fails.
            if (lookup.failed())
                throw std::runtime_error(
                    ("the public key could not be looked up: " + lookup.error).toStdString());
            if (lookup.found()) {
                // A copy of its own, because the function must last through the waits below even
                // if another is set or the service goes. For the same reason both seals can run
                // before the alive test: they use locals only.
                const SealForPeer seal = m_sealForPeer;
                if (!seal)
                    throw std::runtime_error("nothing can seal a one-to-one text on this client");
                text = co_await seal(text, lookup.key);
                if (rich.isString() && !rich.toString().isEmpty())
                    rich = co_await seal(rich.toString(), lookup.key);
                if (!self.alive())
                    co_return Outcome::stop;
            } else if (writtenSealed) {
                throw std::runtime_error("the peer's key this message was written under is gone");
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << QStringLiteral(
                                           "OfflineQueueService: Failed to encrypt offline queue message: ")
                + errorText(error);
        // A sealing failure concerns this copy alone, so the run goes on with the next one, unlike
        // a failed post.
        if (self.alive())
            messages.markFailed(localId);
        co_return self.alive() ? Outcome::next : Outcome::stop;
    }

    SendMessageRequest request;
    request.text = text;
    request.receiverId = receiverId;
    request.groupId = groupId;
    request.fileUrl = address;
    request.messageType = record.messageType();
    request.replyToId = json::optInt(fields, QLatin1StringView("reply_to_id"));
    // Where the copy names no font or size, the request's own default stands.
    request.fontFamily = json::textOr(fields, QLatin1StringView("font_family"), request.fontFamily);
    request.fontSize = json::optInt(fields, QLatin1StringView("font_size")).value_or(request.fontSize);
    request.isOneTime = record.isOneTime();
    request.pollData = fields.value(QLatin1String("poll_data"));
    if (rich.isString())
        request.richText = rich.toString();
    request.expireIn = record.expireIn();
    request.topicId = json::optInt(fields, QLatin1StringView("topic_id"));
    // A scheduled message that failed keeps its time when it is sent again.
    const QJsonValue scheduledAt = fields.value(QLatin1String("scheduled_at"));
    if (scheduledAt.isString())
        request.scheduledAt = scheduledAt.toString();

    co_return co_await post(std::move(record), localId, request.toJson());
}

// Decides what became of a post that got no clear answer. Found in the history, the copy is
// replaced by the server's message; not found, the same body is posted again; with no history to
// read, it is marked failed and keeps its body for the next run.
QCoro::Task<OfflineQueueService::Outcome> OfflineQueueService::resendUnanswered(
    ChatMessage record, qint64 localId, qint64 myId)
{
    const LifeGuard self = m_lifetime.guard();
    ApiClient &api = m_api;
    // Taken out as a separate object, since `record` is moved away in the final call.
    const QJsonObject body = record.json().value(QLatin1String(ChatMessage::kPostedBodyKey)).toObject();
    const auto [groupId, receiverId] = destinationOf(record);
    if (!addressedTo(body, { groupId, receiverId })) {
        // This client posts a copy's body to the copy's own conversation only.
        qCWarning(lcCore).noquote() << QStringLiteral(
            "OfflineQueueService: the kept body of message %1 names another conversation; it is not sent")
                                           .arg(localId);
        m_messages.markFailed(localId);
        co_return Outcome::next;
    }
    QJsonArray page;
    try {
        if (groupId)
            page = co_await api.fetchGroupMessages(
                *groupId, std::nullopt, json::optInt(body, QLatin1StringView("topic_id")));
        else if (receiverId)
            page = co_await api.fetchMessages(*receiverId);
        else
            throw std::runtime_error("the kept body names no conversation");
    } catch (const std::exception &error) {
        // Without the history nobody can tell whether it arrived: not sent.
        qCWarning(lcCore).noquote()
            << QStringLiteral(
                   "OfflineQueueService: message %1 may have arrived and the history cannot tell: ")
                    .arg(localId)
                + errorText(error);
        if (!self.alive())
            co_return Outcome::stop;
        m_messages.markFailed(localId);
        // An unreadable history ends the run. A copy that names no conversation fails here without
        // any request, so the others still get their turn.
        co_return receiverId || groupId ? Outcome::stop : Outcome::next;
    }
    if (!self.alive())
        co_return Outcome::stop;

    const std::optional<qint64> postedAfter
        = json::optInt(record.json(), QLatin1StringView(ChatMessage::kPostedAfterKey));
    // Compared with what was posted, not with record.text(): for a sealed message that is the
    // envelope, the form in which the history returns it.
    const QString text = body.value(QLatin1String("message_text")).toString();
    const QString file = api.normalizeMediaUrl(body.value(QLatin1String("file_url")).toString());
    for (const QJsonValue &item : std::as_const(page)) {
        const ChatMessage found(item.toObject());
        const std::optional<qint64> serverId = found.id();
        // With a posted-after id of 100, only messages from 101 on count. Claimed ids keep equal
        // texts apart: if two unanswered copies both say "ok", the first takes 101, and the second
        // must find another message or be posted.
        if (!serverId || *serverId <= postedAfter.value_or(0) || m_claimedIds.contains(*serverId)
            || found.senderId() != myId || found.text() != text || found.fileUrl() != file)
            continue;
        qCInfo(lcCore).noquote() << QStringLiteral(
            "OfflineQueueService: message %1 had arrived as %2; it is not sent again")
                                        .arg(localId)
                                        .arg(*serverId);
        // The server's record with the texts as written: the box keeps them open.
        ChatMessage arrived = found;
        arrived.json().insert(QStringLiteral("text"), record.text());
        arrived.json().insert(QStringLiteral("rich_text"), record.json().value(QLatin1String("rich_text")));
        keepServerCopy(localId, std::move(arrived));
        co_return Outcome::next;
    }
    // The same body as before, not a new one, so if this answer is lost too, the next search still
    // has the right bytes to look for.
    co_return co_await post(std::move(record), localId, body);
}

// Posts one body and settles the local copy by the answer. Every failure here returns stop, so no
// later copy overtakes this one within the run.
QCoro::Task<OfflineQueueService::Outcome> OfflineQueueService::post(
    ChatMessage record, qint64 localId, QJsonObject body)
{
    const LifeGuard self = m_lifetime.guard();
    MessageStoreService &messages = m_messages;
    qCInfo(lcCore).noquote()
        << QStringLiteral("OfflineQueueService: Отправка зашифрованного сообщения ID: %1").arg(localId);
    QJsonValue answer;
    try {
        answer = co_await m_api.sendMessageBody(body);
    } catch (const ApiError &error) {
        // A success status with a body that is no JSON: the server has the
        // message, so it must not be posted again.
        if (error.kind() != ApiError::Kind::BadAnswer || !error.accepted()) {
            qCWarning(lcCore).noquote()
                << "OfflineQueueService: Сетевая ошибка при отправке:" << errorText(error);
            if (!self.alive())
                co_return Outcome::stop;
            if (error.outcomeUnknown()) {
                // It may have arrived: the next run looks before it posts
                // these very bytes again.
                record.setStatus(QString::fromLatin1(ChatMessage::kStatusError));
                // Stored through saveOwnCopy() and not markFailed(), which changes the status
                // alone and would lose the body the next run needs.
                record.json().insert(QLatin1String(ChatMessage::kPostedBodyKey), body);
                messages.saveOwnCopy(record);
            } else {
                messages.markFailed(localId);
            }
            co_return Outcome::stop;
        }
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "OfflineQueueService: Сетевая ошибка при отправке:"
                                    << errorText(error);
        if (self.alive())
            messages.markFailed(localId);
        co_return Outcome::stop;
    }
    if (!self.alive())
        co_return Outcome::stop;

    // An accepted answer that was no JSON leaves `answer` null; its object is empty, so it has no
    // id and takes the branch below.
    const std::optional<qint64> serverId = json::optInt(answer.toObject(), QLatin1StringView("id"));
    // The key is tested here because replaceLocalId() only logs a bad one and leaves the local
    // copy in place, and the next run would post the message a second time.
    if (!serverId || !canBeKey(*serverId)) {
        // Accepted, but the server's record cannot take the local one's place:
        // the next fetch of the conversation brings it.
        qCWarning(lcCore).noquote() << QStringLiteral(
            "OfflineQueueService: the server accepted message %1 without an id this client can keep; "
            "the local copy is removed")
                                           .arg(localId);
        messages.deleteMessage(localId);
        co_return Outcome::next;
    }
    // Built from the local record, so the box gets the text as written under the server's id, not
    // the sealed text that was posted.
    ChatMessage sent = record;
    sent.setId(*serverId);
    keepServerCopy(localId, std::move(sent));
    qCInfo(lcCore).noquote()
        << QStringLiteral("OfflineQueueService: Сообщение доставлено. ID: %1").arg(*serverId);
    co_return Outcome::next;
}

// Both ways to a delivered message end here, the fresh post and the match in the history. Claiming
// the id in both keeps a message posted a moment ago from being taken for an older unanswered copy
// with the same text.
void OfflineQueueService::keepServerCopy(qint64 localId, ChatMessage sent)
{
    if (const std::optional<qint64> id = sent.id())
        m_claimedIds.insert(*id);
    sent.setStatus(QString::fromLatin1(ChatMessage::kStatusSent));
    // These fields describe a copy still to be sent; the server's record must not carry them on.
    for (const char *key : { ChatMessage::kOwnCopyKey, ChatMessage::kSealedKey, ChatMessage::kPostedBodyKey,
             ChatMessage::kPostedAfterKey })
        sent.json().remove(QLatin1String(key));
    m_messages.replaceLocalId(localId, sent);
}
