#pragma once

#include <QString>

#include <optional>

// "user_" + the peer id for a one-to-one chat, "group_" + the group id for a
// group or channel. Also the key of the muted-chats list.
inline QString chatTabKey(qint64 peerId, std::optional<qint64> groupId)
{
    return groupId ? QStringLiteral("group_%1").arg(*groupId) : QStringLiteral("user_%1").arg(peerId);
}

// One conversation open as a tab of the desktop pane. Set when the tab is
// opened and never changed. A tab holds no messages: the conversation is
// loaded afresh each time it is shown.
struct ChatTab
{
    QString key; // filled in by ChatTabsProvider::open
    qint64 peerId = 0; // 0 for groups
    std::optional<qint64> groupId;
    QString title;
    QString avatarUrl;
    bool isGroup = false;
    bool isChannel = false;
    QString role = QStringLiteral("member");
    int unreadCount = 0;
};
