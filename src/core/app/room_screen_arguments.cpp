/*
 * Packs the values needed to open a room into a QVariantMap and reads them back through the same
 * keys. A missing key gives 0 or an empty text.
 */
#include "core/app/room_screen_arguments.h"

namespace {
const QString kMyId = QStringLiteral("myId");
const QString kMyName = QStringLiteral("myName");
const QString kMyAvatarUrl = QStringLiteral("myAvatarUrl");
const QString kGroupId = QStringLiteral("groupId");
const QString kRoomName = QStringLiteral("roomName");
} // namespace

QVariantMap RoomScreenArguments::toMap() const
{
    return { { kMyId, myId }, { kMyName, myName }, { kMyAvatarUrl, myAvatarUrl }, { kGroupId, groupId },
        { kRoomName, roomName } };
}

RoomScreenArguments RoomScreenArguments::fromMap(const QVariantMap &map)
{
    // The values are matched to the struct's fields by position, so this order must follow their
    // declaration.
    return { map.value(kMyId).toLongLong(), map.value(kMyName).toString(), map.value(kMyAvatarUrl).toString(),
        map.value(kGroupId).toLongLong(), map.value(kRoomName).toString() };
}
