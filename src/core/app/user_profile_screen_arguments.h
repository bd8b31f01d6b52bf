#pragma once

#include <QVariantMap>

// Whose profile to open, as it travels through the screen registry under the
// name "UserProfileScreen" (keys "userId", "myId").
struct UserProfileScreenArguments
{
    qint64 userId = 0;
    qint64 myId = 0;

    QVariantMap toMap() const;
    static UserProfileScreenArguments fromMap(const QVariantMap &map);
};
