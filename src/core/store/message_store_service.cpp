/*
 * Keeps message records in one box, keyed by message id, and reads them back by scanning it. The
 * sign of the id splits them: save() refuses negative ids and saveOwnCopy() refuses the others, so
 * a record gets in by the path meant for it. The queries share one scan that tests raw fields
 * first and builds a message only for a match. Failures end in the log, so a caller learns nothing
 * of a lost write unless it asks holds().
 */
#include "core/store/message_store_service.h"

#include "core/core_log.h"
#include "core/net/json_util.h"
#include "db/qelt.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace {

// The lenient integer of a stored value: an int, an integral double or a
// numeric text, as old writers and the server may have left it.
std::optional<qint64> intOf(const Value *value)
{
    if (!value)
        return std::nullopt;
    if (const auto *i = value->getIf<std::int64_t>())
        return *i;
    // Below 9.0e15 a double still holds whole numbers exactly (the limit is 2^53, about 9.007e15),
    // so the cast loses nothing. 5.0 gives 5; 5.5, NaN and infinity give nothing.
    if (const auto *d = value->getIf<double>()) {
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.0e15)
            return qint64(*d);
        return std::nullopt;
    }
    if (const auto *s = value->getIf<std::string>())
        return json::toInt(QJsonValue(QString::fromStdString(*s)));
    return std::nullopt;
}

bool isNone(const Value *value)
{
    return !value || value->isNull();
}

// The pointer leads into the optional and lives no longer than it does. A temporary passed inside
// a larger expression lasts until that expression ends, which is enough for
// intOf(orNull(record.field(...))).
const Value *orNull(const std::optional<Value> &value)
{
    return value ? &*value : nullptr;
}

using StoredRecord = EagerBox::Values::iterator;

void sortById(QList<ChatMessage> &messages)
{
    // A message without an id counts as 0 and lands between the local copies (negative) and the
    // server's messages. Equal ids keep the order of the box.
    std::stable_sort(messages.begin(), messages.end(),
        [](const ChatMessage &a, const ChatMessage &b) { return a.id().value_or(0) < b.id().value_or(0); });
}

// The stored text of "reactions" back as an object; text that does not
// decode reads as empty.
void restoreReactions(ChatMessage &message)
{
    QJsonObject &record = message.json();
    const QJsonValue stored = record.value(QLatin1String("reactions"));
    if (stored.isObject())
        return;
    // Starts as an empty object, so a record without reactions, or with text that does not parse,
    // still gets the field. An array is kept as an array.
    QJsonValue restored = QJsonObject();
    if (stored.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (doc.isObject())
            restored = doc.object();
        else if (doc.isArray())
            restored = doc.array();
    }
    record.insert(QStringLiteral("reactions"), restored);
}

// Throws rather than returning a default, because 0 would pass for a real id. Call it inside a try
// block, as the writers here do.
qint64 requireId(const ChatMessage &message)
{
    const std::optional<qint64> id = message.id();
    if (!id)
        throw std::invalid_argument("the message has no integer \"id\"");
    return *id;
}

// The stored messages whose record `keep` picks, by ascending id; empty when
// the box cannot be read, which is logged after `failure`. The filter reads
// the few fields it tests from each record as the box keeps it: only the
// records kept have their values built, not the whole box's.
QList<ChatMessage> storedMessages(
    QeltEngine &engine, const char *failure, const std::function<bool(const StoredRecord &)> &keep)
{
    QList<ChatMessage> result;
    try {
        const std::shared_ptr<EagerBox> box = engine.box(MessageStoreService::kBoxName);
        const EagerBox::Values values = box->values();
        for (auto record = values.begin(); record != values.end(); ++record) {
            // The map test comes first, so `keep` may read fields without checking the record's
            // kind.
            if (!record.isMap() || !keep(record))
                continue;
            if (auto message = ChatMessage::fromBoxRecord(*record))
                result.append(std::move(*message));
        }
        sortById(result);
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService:" << failure << e.what();
        // A failure halfway drops what was collected so far: callers get the full selection or
        // nothing, never a part of it.
        return {};
    }
    return result;
}

} // namespace

MessageStoreService::MessageStoreService(QeltEngine &engine)
    : m_engine(engine)
{ }

void MessageStoreService::save(const ChatMessage &message)
{
    try {
        const qint64 id = requireId(message);
        if (id < 0)
            throw std::invalid_argument("a record with a negative id is no local copy of this client");
        m_engine.box(kBoxName)->put(ChatMessage::boxKey(id), message.toBoxRecord());
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error saving to Qelt:" << e.what();
    }
}

void MessageStoreService::saveOwnCopy(const ChatMessage &copy)
{
    try {
        const qint64 id = requireId(copy);
        if (id >= 0)
            throw std::invalid_argument("a local copy has a negative id");
        // The mark goes on a copy, so the caller's message does not change. pendingMessages() asks
        // for this mark; without it the copy would never be queued.
        ChatMessage own = copy;
        own.json().insert(QLatin1String(ChatMessage::kOwnCopyKey), true);
        m_engine.box(kBoxName)->put(ChatMessage::boxKey(id), own.toBoxRecord());
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error saving to Qelt:" << e.what();
    }
}

void MessageStoreService::replaceLocalId(qint64 localId, const ChatMessage &serverMessage)
{
    try {
        // Everything that can fail on the server's answer is checked before
        // the local copy goes, so a bad answer cannot lose it.
        const Key newKey = ChatMessage::boxKey(requireId(serverMessage));
        checkKey(newKey);
        ChatMessage stored = serverMessage;
        stored.setStatus(QString::fromLatin1(ChatMessage::kStatusSent));
        // Built before the deletion below, since the conversion may throw too.
        ValueMap record = stored.toBoxRecord();
        const std::shared_ptr<EagerBox> box = m_engine.box(kBoxName);
        // Deletion comes before the put, so the new record also survives when both ids are the
        // same.
        box->deleteKey(ChatMessage::boxKey(localId));
        box->put(newKey, std::move(record));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error replacing message ID in Qelt:" << e.what();
    }
}

void MessageStoreService::markFailed(qint64 localId)
{
    try {
        const Key key = ChatMessage::boxKey(localId);
        const std::shared_ptr<EagerBox> box = m_engine.box(kBoxName);
        // Held in a local because `map` points into it. An unknown id, or a value that is no map,
        // ends the call without a write.
        const Value stored = box->get(key);
        const auto *map = stored.getIf<ValueMap>();
        if (!map)
            return;
        // The fields are copied and one is replaced, so the rest of the record stays as stored,
        // the own-copy mark and a kept body included.
        ValueMap updated = *map;
        updated.set(Value("status"), Value(ChatMessage::kStatusError));
        box->put(key, std::move(updated));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error updating status in Qelt:" << e.what();
    }
}

// Three things must hold: the status text, the own-copy mark as a real true, and a negative id. A
// record with id -5 and "pending" but no mark is left out, and one without an id reads as 0 and is
// left out too.
QList<ChatMessage> MessageStoreService::pendingMessages() const
{
    return storedMessages(m_engine, "Error getting pending messages:", [](const StoredRecord &record) {
        const std::optional<Value> status = record.field("status");
        const auto *text = status ? status->getIf<std::string>() : nullptr;
        if (!text || (*text != ChatMessage::kStatusPending && *text != ChatMessage::kStatusError))
            return false;
        const std::optional<Value> own = record.field(ChatMessage::kOwnCopyKey);
        const bool *ownFlag = own ? own->getIf<bool>() : nullptr;
        return ownFlag && *ownFlag && intOf(orNull(record.field("id"))).value_or(0) < 0;
    });
}

QList<ChatMessage> MessageStoreService::loadConversation(qint64 peerId, std::optional<qint64> groupId) const
{
    QList<ChatMessage> result = storedMessages(
        m_engine, "Error reading from Qelt:", [peerId, groupId](const StoredRecord &record) {
            const std::optional<Value> group = record.field("group_id");
            // With a group given, peerId plays no part. Two optionals are compared here: a record
            // without a readable group has none and cannot equal a given one.
            if (groupId)
                return intOf(orNull(group)) == groupId;
            // Only an absent or null "group_id" makes a record one-to-one; a stored 0 does not.
            // The peer may be sender or receiver, so both directions of the chat are found.
            return isNone(orNull(group))
                && (intOf(orNull(record.field("sender_id"))) == peerId
                    || intOf(orNull(record.field("receiver_id"))) == peerId);
        });
    for (ChatMessage &message : result)
        restoreReactions(message);
    return result;
}

bool MessageStoreService::holds(qint64 id) const
{
    try {
        // The value returned by get() lasts until the whole expression is done, so the pointer is
        // tested while it is still valid. A stored value that is no map counts as not held.
        return m_engine.box(kBoxName)->get(ChatMessage::boxKey(id)).getIf<ValueMap>() != nullptr;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error reading from Qelt:" << e.what();
        return false;
    }
}

void MessageStoreService::deleteMessage(qint64 id)
{
    try {
        m_engine.box(kBoxName)->deleteKey(ChatMessage::boxKey(id));
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error deleting from Qelt:" << e.what();
    }
}

ChatMessage MessageStoreService::fromBackup(ChatMessage record)
{
    QJsonObject &fields = record.json();
    fields.remove(QLatin1String(ChatMessage::kPostedBodyKey));
    fields.remove(QLatin1String(ChatMessage::kPostedAfterKey));
    const QString file = record.fileUrl();
    const bool served = file.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || file.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    if (record.isLocal() && !file.isEmpty() && !served) {
        qCWarning(lcCore).noquote() << QStringLiteral(
            "MessageStoreService: message %1 of the backup has its file on the device that made it; "
            "it stays failed and is not sent")
                                           .arg(*record.id());
        fields.remove(QStringLiteral("file_url"));
        fields.remove(QLatin1String(ChatMessage::kOwnCopyKey));
        record.setStatus(QString::fromLatin1(ChatMessage::kStatusError));
    }
    return record;
}

void MessageStoreService::clearAll()
{
    try {
        m_engine.box(kBoxName)->clear();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: Error clearing Qelt:" << e.what();
    }
}

std::shared_ptr<EagerBox> MessageStoreService::box() const
{
    return m_engine.box(kBoxName);
}

qint64 MessageStoreService::fileSize() const
{
    try {
        // Asked first so that a closed box gives a quiet 0; box() would throw and leave a warning
        // in the log.
        if (!m_engine.isBoxOpen(kBoxName))
            return 0;
        const QFileInfo file(QString::fromStdString(m_engine.box(kBoxName)->path().string()));
        return file.exists() ? file.size() : 0;
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "MessageStoreService: the box's size is unknown:" << e.what();
    }
    return 0;
}
