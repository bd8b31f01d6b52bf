/*
 * Carries the two ids through a string-keyed map and back.
 */
#include "core/app/user_profile_screen_arguments.h"

namespace {
const QString kUserId = QStringLiteral("userId");
const QString kMyId = QStringLiteral("myId");
} // namespace

QVariantMap UserProfileScreenArguments::toMap() const
{
    return { { kUserId, userId }, { kMyId, myId } };
}

UserProfileScreenArguments UserProfileScreenArguments::fromMap(const QVariantMap &map)
{
    // A missing or non-numeric value becomes 0 without an error.
    return { map.value(kUserId).toLongLong(), map.value(kMyId).toLongLong() };
}
