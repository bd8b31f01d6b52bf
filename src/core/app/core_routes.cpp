/*
 * Packs screen arguments into string-keyed maps and unpacks them again, sharing the key constants
 * so both directions agree. Missing entries turn into zero, an empty string, false or a null
 * socket, so unpacking doesn't fail on an incomplete map.
 */
#include "core/app/core_routes.h"

#include "core/net/socket_provider.h"

namespace {
const QString kUserId = QStringLiteral("userId");
const QString kMyId = QStringLiteral("myId");
const QString kShortName = QStringLiteral("shortName");
const QString kTargetId = QStringLiteral("targetId");
const QString kPeerName = QStringLiteral("peerName");
const QString kPeerAvatarUrl = QStringLiteral("peerAvatarUrl");
const QString kIsVideo = QStringLiteral("isVideo");
const QString kIsIncoming = QStringLiteral("isIncoming");
const QString kSocket = QStringLiteral("socket");
} // namespace

QVariantMap UserProfileScreenArguments::toMap() const
{
    return { { kUserId, userId }, { kMyId, myId } };
}

UserProfileScreenArguments UserProfileScreenArguments::fromMap(const QVariantMap &map)
{
    // An id that is missing or isn't a number reads as 0.
    return { map.value(kUserId).toLongLong(), map.value(kMyId).toLongLong() };
}

StickerPackScreenArguments StickerPackScreenArguments::fromMap(const QVariantMap &map)
{
    return { map.value(kShortName).toString() };
}

QVariantMap CallScreenArguments::toMap() const
{
    // The socket travels as a plain QObject pointer that the map neither owns nor tracks, so it
    // must stay alive until fromMap() has run. A socket already destroyed goes in as null.
    return { { kMyId, myId }, { kTargetId, targetId }, { kPeerName, peerName },
        { kPeerAvatarUrl, peerAvatarUrl }, { kIsVideo, isVideo }, { kIsIncoming, isIncoming },
        { kSocket, QVariant::fromValue<QObject *>(socket.data()) } };
}

CallScreenArguments CallScreenArguments::fromMap(const QVariantMap &map)
{
    CallScreenArguments arguments;
    arguments.myId = map.value(kMyId).toLongLong();
    arguments.targetId = map.value(kTargetId).toLongLong();
    arguments.peerName = map.value(kPeerName).toString();
    arguments.peerAvatarUrl = map.value(kPeerAvatarUrl).toString();
    arguments.isVideo = map.value(kIsVideo).toBool();
    arguments.isIncoming = map.value(kIsIncoming).toBool();
    // The cast gives null for a null entry or an object of another class. From here on the
    // QPointer follows the socket's lifetime again.
    arguments.socket = qobject_cast<SocketProvider *>(map.value(kSocket).value<QObject *>());
    return arguments;
}
