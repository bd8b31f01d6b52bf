/*
 * Wraps a message's JSON object and looks a field up in it at each call. Nothing is cached, so a
 * change made through json() or a setter shows in the next read. toBoxRecord and fromBoxRecord
 * translate between that object and the map a box stores, and boxKey makes the key for a message
 * id.
 */
#include "core/store/chat_message.h"

#include "core/net/json_util.h"
#include "core/store/box_json.h"
#include "db/key.h"
#include "db/value.h"

#include <QJsonDocument>

#include <stdexcept>

namespace {

std::optional<qint64> optionalInt(const QJsonObject &record, const char *key)
{
    return json::toInt(record.value(QLatin1String(key)));
}

// Stored and server records write these flags as 0/1 or as booleans.
bool flag(const QJsonObject &record, const char *key)
{
    return json::isTrueOrOne(record.value(QLatin1String(key)));
}

} // namespace

std::optional<qint64> ChatMessage::id() const
{
    return optionalInt(m_record, "id");
}

qint64 ChatMessage::senderId() const
{
    // 0 stands for a sender id that is missing or no integer, so callers cannot tell these from a
    // stored 0.
    return optionalInt(m_record, "sender_id").value_or(0);
}

std::optional<qint64> ChatMessage::receiverId() const
{
    return optionalInt(m_record, "receiver_id");
}

std::optional<qint64> ChatMessage::groupId() const
{
    return optionalInt(m_record, "group_id");
}

std::optional<qint64> ChatMessage::topicId() const
{
    return optionalInt(m_record, "topic_id");
}

std::optional<qint64> ChatMessage::replyToId() const
{
    return optionalInt(m_record, "reply_to_id");
}

QString ChatMessage::senderName() const
{
    return json::textOr(m_record, QLatin1StringView("sender_name"));
}

QString ChatMessage::text() const
{
    return json::textOr(m_record, QLatin1StringView("text"));
}

std::optional<QString> ChatMessage::richText() const
{
    // Unlike the readers that return a plain QString, this one tells a missing text from an empty
    // one: "" comes back as a value, null and any other kind as nullopt.
    const QJsonValue value = m_record.value(QLatin1String("rich_text"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString ChatMessage::fileUrl() const
{
    return json::textOr(m_record, QLatin1StringView("file_url"));
}

QString ChatMessage::messageType() const
{
    return json::textOr(m_record, QLatin1StringView("message_type"), QString::fromLatin1(kTypeText));
}

QString ChatMessage::time() const
{
    return json::textOr(m_record, QLatin1StringView("time"));
}

QString ChatMessage::status() const
{
    return json::textOr(m_record, QLatin1StringView("status"));
}

qint64 ChatMessage::expireIn() const
{
    return optionalInt(m_record, "expire_in").value_or(0);
}

bool ChatMessage::isRead() const
{
    return flag(m_record, "is_read");
}

bool ChatMessage::isPinned() const
{
    return flag(m_record, "is_pinned");
}

bool ChatMessage::isOneTime() const
{
    return flag(m_record, "is_one_time");
}

bool ChatMessage::isEdited() const
{
    return flag(m_record, "is_edited");
}

QJsonObject ChatMessage::reactions() const
{
    return json::objectOrText(m_record.value(QLatin1String("reactions")));
}

void ChatMessage::setId(qint64 id)
{
    m_record.insert(QStringLiteral("id"), id);
}

void ChatMessage::setStatus(const QString &status)
{
    m_record.insert(QStringLiteral("status"), status);
}

Key ChatMessage::boxKey(qint64 id)
{
    // The minus sign stays in the text: -5 gives "local:-5". From 0 up to Key::maxIntKey the id is
    // the key itself; 4294967296 is one too many and throws.
    if (id < 0)
        return Key(std::string(kLocalKeyPrefix) + std::to_string(id));
    if (id > Key::maxIntKey)
        throw std::invalid_argument("message id " + std::to_string(id) + " is beyond the box's int keys");
    return Key(id);
}

ValueMap ChatMessage::toBoxRecord() const
{
    // The changes below go into a copy, so the message itself keeps its reactions and status as
    // they were.
    QJsonObject record = m_record;
    const QJsonValue reactions = record.value(QLatin1String("reactions"));
    // The object {"a":[1]} is stored as the text {"a":[1]}, which reactions() reads back as an
    // object. A missing or null value is left as it is.
    if (!reactions.isUndefined() && !reactions.isNull() && !reactions.isString()) {
        QByteArray text;
        if (reactions.isObject())
            text = QJsonDocument(reactions.toObject()).toJson(QJsonDocument::Compact);
        else if (reactions.isArray())
            text = QJsonDocument(reactions.toArray()).toJson(QJsonDocument::Compact);
        else
            text = json::toText(reactions).toUtf8();
        record.insert(QStringLiteral("reactions"), QString::fromUtf8(text));
    }
    const QJsonValue status = record.value(QLatin1String("status"));
    // Only a missing or null status is filled in; an empty text is kept.
    if (status.isUndefined() || status.isNull())
        record.insert(QStringLiteral("status"), QString::fromLatin1(kStatusSent));
    return boxjson::fromJsonObject(record);
}

std::optional<ChatMessage> ChatMessage::fromBoxRecord(const Value &value)
{
    const auto *map = value.getIf<ValueMap>();
    if (!map)
        return std::nullopt;
    // The result may differ under operator== from the message that was stored, since that compares
    // the raw records and toBoxRecord may have turned reactions into text or added a status.
    return ChatMessage(boxjson::toJsonObject(*map));
}
