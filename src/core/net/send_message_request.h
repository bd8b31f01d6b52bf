#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The body of POST "/send_message". Texts go as given: the conversation seals
// them before they get here.
struct SendMessageRequest
{
    QString text; // "message_text": plain, or an envelope
    QString messageType = QStringLiteral("text");
    std::optional<qint64> receiverId; // one-to-one messages
    std::optional<qint64> groupId; // group messages
    QString fileUrl; // "" when there is no file
    std::optional<qint64> replyToId;
    bool isOneTime = false;
    std::optional<QJsonObject> pollData;
    std::optional<QString> richText; // the Delta JSON text, or its envelope
    qint64 expireIn = 0;
    std::optional<QString> scheduledAt; // ISO-8601 text
    std::optional<qint64> topicId;

    QJsonObject toJson() const
    {
        const auto orNull
            = [](const auto &value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); };
        QJsonObject body;
        body.insert(QStringLiteral("receiver_id"), orNull(receiverId));
        body.insert(QStringLiteral("group_id"), orNull(groupId));
        body.insert(QStringLiteral("message_text"), text);
        body.insert(QStringLiteral("file_url"), fileUrl);
        body.insert(QStringLiteral("message_type"), messageType);
        body.insert(QStringLiteral("reply_to_id"), orNull(replyToId));
        body.insert(QStringLiteral("font_family"), QStringLiteral("Default"));
        body.insert(QStringLiteral("font_size"), 16);
        body.insert(QStringLiteral("is_one_time"), isOneTime);
        body.insert(QStringLiteral("poll_data"), orNull(pollData));
        body.insert(QStringLiteral("rich_text"), orNull(richText));
        body.insert(QStringLiteral("expire_in"), expireIn);
        body.insert(QStringLiteral("scheduled_at"), orNull(scheduledAt));
        body.insert(QStringLiteral("parent_message_id"), QJsonValue(QJsonValue::Null));
        body.insert(QStringLiteral("topic_id"), orNull(topicId));
        return body;
    }
};
