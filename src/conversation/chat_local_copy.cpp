/*
 * Builds the record that stands in the list for a message whose post has not been answered yet.
 * Addressing and options come from the request; the id, the time and the readable texts come from
 * the source, because the request may carry them sealed.
 */
#include "conversation/chat_local_copy.h"

#include "core/net/send_message_request.h"

#include <QJsonObject>

namespace {

// Writes an explicit null, so the key is present in the record even without a value.
QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

ChatMessage buildLocalCopy(const SendMessageRequest &request, const LocalCopySource &source)
{
    // The time is converted before it is printed: 15:00 at UTC+3 becomes 12:00:00.000Z.
    QJsonObject record {
        { QStringLiteral("id"), source.localId },
        { QStringLiteral("sender_id"), source.myId },
        { QStringLiteral("sender_name"), QStringLiteral("Я") },
        { QStringLiteral("receiver_id"), orNull(request.receiverId) },
        { QStringLiteral("group_id"), orNull(request.groupId) },
        { QStringLiteral("topic_id"), orNull(request.topicId) },
        { QStringLiteral("text"), source.text },
        { QStringLiteral("rich_text"),
            source.richText ? QJsonValue(*source.richText) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("file_url"), request.fileUrl },
        // UTC with "Z", as every reader of message times takes them.
        { QStringLiteral("time"), source.time.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("message_type"), request.messageType },
        { QStringLiteral("reply_to_id"), orNull(request.replyToId) },
        { QStringLiteral("reactions"), QJsonObject() },
        { QStringLiteral("status"), QLatin1String(ChatMessage::kStatusPending) },
        { QStringLiteral("is_read"), 0 },
        { QStringLiteral("is_pinned"), 0 },
        { QStringLiteral("is_edited"), 0 },
        { QStringLiteral("is_one_time"), request.isOneTime ? 1 : 0 },
        { QStringLiteral("expire_in"), request.expireIn },
    };
    // Inserting an undefined value into a QJsonObject removes the key, hence the change to null.
    record.insert(QStringLiteral("poll_data"),
        request.pollData.isUndefined() ? QJsonValue(QJsonValue::Null) : request.pollData);
    // The key exists only on sealed copies; a clear one has none rather than false.
    if (source.sealed)
        record.insert(QLatin1String(ChatMessage::kSealedKey), true);
    return ChatMessage(record);
}
