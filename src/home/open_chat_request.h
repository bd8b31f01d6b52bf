#pragma once

#include <QString>

#include <optional>

// What the home opens: a conversation (a peer or a group) or, with neither
// id, another screen. Absent texts are empty; an absent role is "member".
struct OpenChatRequest
{
    std::optional<qint64> peerId;
    std::optional<qint64> groupId;
    QString name;
    QString avatarUrl;
    bool isGroup = false;
    bool isChannel = false;
    QString role = QStringLiteral("member");

    bool opensConversation() const { return peerId || groupId; }
};
