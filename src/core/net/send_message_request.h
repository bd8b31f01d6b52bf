#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The body of POST "/send_message", the one form in which the conversation,
// the offline queue and the group settings post a message. Texts go as
// given: the callers seal them before they get here.
struct SendMessageRequest
{
    QString text; // "message_text": plain, or an envelope
    QString messageType = QStringLiteral("text");
    std::optional<qint64> receiverId; // one-to-one messages
    std::optional<qint64> groupId; // group messages
    QString fileUrl; // "" when there is no file
    std::optional<qint64> replyToId;
    bool isOneTime = false;
    QJsonValue pollData = QJsonValue(QJsonValue::Null); // as the poll gives it
    std::optional<QString> richText; // the Delta JSON text, or its envelope
    qint64 expireIn = 0;
    std::optional<QString> scheduledAt; // ISO-8601 text
    std::optional<qint64> topicId;
    QString fontFamily = QStringLiteral("Default");
    qint64 fontSize = 16;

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
        body.insert(QStringLiteral("font_family"), fontFamily);
        body.insert(QStringLiteral("font_size"), fontSize);
        body.insert(QStringLiteral("is_one_time"), isOneTime);
        body.insert(
            QStringLiteral("poll_data"), pollData.isUndefined() ? QJsonValue(QJsonValue::Null) : pollData);
        body.insert(QStringLiteral("rich_text"), orNull(richText));
        body.insert(QStringLiteral("expire_in"), expireIn);
        body.insert(QStringLiteral("scheduled_at"), orNull(scheduledAt));
        body.insert(QStringLiteral("parent_message_id"), QJsonValue(QJsonValue::Null));
        body.insert(QStringLiteral("topic_id"), orNull(topicId));
        return body;
    }
};
