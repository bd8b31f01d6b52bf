/*
 * Turns the chat arguments into a string-keyed map and back, with one set of key constants for
 * both directions. A missing key reads as the field's default.
 */
#include "core/app/chat_screen_arguments.h"

namespace {
const QString kMyId = QStringLiteral("myId");
const QString kPeerId = QStringLiteral("peerId");
const QString kGroupId = QStringLiteral("groupId");
const QString kTitle = QStringLiteral("title");
const QString kAvatarUrl = QStringLiteral("avatarUrl");
const QString kIsGroup = QStringLiteral("isGroup");
const QString kIsChannel = QStringLiteral("isChannel");
const QString kRole = QStringLiteral("role");

// An empty optional becomes a null QVariant, so its key stays in the map.
QVariant optionalValue(const auto &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
} // namespace

QVariantMap ChatScreenArguments::toMap() const
{
    return { { kMyId, myId }, { kPeerId, peerId }, { kGroupId, optionalValue(groupId) }, { kTitle, title },
        { kAvatarUrl, optionalValue(avatarUrl) }, { kIsGroup, isGroup }, { kIsChannel, isChannel },
        { kRole, role } };
}

ChatScreenArguments ChatScreenArguments::fromMap(const QVariantMap &map)
{
    ChatScreenArguments a;
    a.myId = map.value(kMyId).toLongLong();
    a.peerId = map.value(kPeerId).toLongLong();
    // The null test, not the number, decides: a stored 0 gives a group id of 0, while a null or
    // missing entry leaves groupId empty.
    if (const QVariant group = map.value(kGroupId); !group.isNull())
        a.groupId = group.toLongLong();
    a.title = map.value(kTitle).toString();
    if (const QVariant avatar = map.value(kAvatarUrl); !avatar.isNull())
        a.avatarUrl = avatar.toString();
    a.isGroup = map.value(kIsGroup).toBool();
    a.isChannel = map.value(kIsChannel).toBool();
    // The fallback applies just when the key is missing; an empty role that was sent stays empty.
    a.role = map.value(kRole, a.role).toString();
    return a;
}
