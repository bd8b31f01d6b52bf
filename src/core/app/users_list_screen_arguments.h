#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Whom the home screen greets, as it travels through the screen registry
// under the name "UsersListScreen" (keys "myId", "myName", "myAvatarUrl";
// no avatar travels as a null value).
struct UsersListScreenArguments
{
    qint64 myId = 0;
    QString myName;
    std::optional<QString> myAvatarUrl;

    QVariantMap toMap() const;
    static UsersListScreenArguments fromMap(const QVariantMap &map);
};
