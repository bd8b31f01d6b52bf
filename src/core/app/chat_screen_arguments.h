#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The chat to open, as it travels through the screen registry under the name
// "ChatScreen" (keys "myId", "peerId", "groupId", "title", "avatarUrl",
// "isGroup", "isChannel", "role"; no avatar travels as a null value).
struct ChatScreenArguments
{
    qint64 myId = 0;
    qint64 peerId = 0;
    std::optional<qint64> groupId;
    QString title;
    std::optional<QString> avatarUrl;
    bool isGroup = false;
    bool isChannel = false;
    QString role = QStringLiteral("member");

    QVariantMap toMap() const;
    static ChatScreenArguments fromMap(const QVariantMap &map);
};
