#pragma once

#include <QJsonObject>
#include <QVariantMap>

// The group a link leads to, as it travels through the screen registry under
// the name "JoinGroupDialog" (keys "group", the group record as a map, and
// "myId").
struct JoinGroupDialogArguments
{
    QJsonObject group;
    qint64 myId = 0;

    QVariantMap toMap() const;
    static JoinGroupDialogArguments fromMap(const QVariantMap &map);
};
