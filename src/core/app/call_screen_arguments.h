#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

class SocketProvider;

// An outgoing or incoming call, as it travels through the screen registry
// under the name "CallScreen" (keys "myId", "targetId", "peerName",
// "peerAvatarUrl", "isVideo", "isIncoming", "socket"; the socket travels as
// a QObject pointer).
struct CallScreenArguments
{
    qint64 myId = 0;
    qint64 targetId = 0;
    QString peerName;
    // Empty when the peer has no avatar.
    QString peerAvatarUrl;
    bool isVideo = false;
    bool isIncoming = false;
    QPointer<SocketProvider> socket;

    QVariantMap toMap() const;
    static CallScreenArguments fromMap(const QVariantMap &map);
};
