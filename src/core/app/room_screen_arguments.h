#pragma once

#include <QString>
#include <QVariantMap>

// The interactive room to open, as it travels through the screen registry
// under the names "DesktopInteractiveRoomScreen" and "InteractiveRoomScreen"
// (keys "myId", "myName", "myAvatarUrl", "groupId", "roomName").
struct RoomScreenArguments
{
    qint64 myId = 0;
    QString myName;
    QString myAvatarUrl;
    qint64 groupId = 0;
    QString roomName;

    QVariantMap toMap() const;
    static RoomScreenArguments fromMap(const QVariantMap &map);
};
