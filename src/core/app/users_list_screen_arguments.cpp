/*
 * Converts the home screen's arguments to a string-keyed map and back.
 */
#include "core/app/users_list_screen_arguments.h"

namespace {
const QString kMyId = QStringLiteral("myId");
const QString kMyName = QStringLiteral("myName");
const QString kMyAvatarUrl = QStringLiteral("myAvatarUrl");
} // namespace

QVariantMap UsersListScreenArguments::toMap() const
{
    // The avatar key is written even without an avatar, with an empty QVariant as its value.
    return { { kMyId, myId }, { kMyName, myName },
        { kMyAvatarUrl, myAvatarUrl ? QVariant(*myAvatarUrl) : QVariant() } };
}

UsersListScreenArguments UsersListScreenArguments::fromMap(const QVariantMap &map)
{
    // An absent key and a stored empty QVariant both count as null here.
    const QVariant avatar = map.value(kMyAvatarUrl);
    return { map.value(kMyId).toLongLong(), map.value(kMyName).toString(),
        avatar.isNull() ? std::nullopt : std::optional<QString>(avatar.toString()) };
}
