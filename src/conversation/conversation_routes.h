#pragma once

#include "core/app/screen_route.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Screens that the conversation opens and a higher subsystem brings (the
// home registers a stand-in until the groups screens come).

struct GroupSettingsScreenArguments
{
    qint64 groupId = 0;
    QString name;
    std::optional<QString> avatarUrl;
    bool isChannel = false;

    // The old map form ("groupId", "name", "avatarUrl", "isChannel"), for
    // openers that still pass one.
    static GroupSettingsScreenArguments fromMap(const QVariantMap &map)
    {
        GroupSettingsScreenArguments arguments;
        arguments.groupId = map.value(QStringLiteral("groupId")).toLongLong();
        arguments.name = map.value(QStringLiteral("name")).toString();
        if (const QVariant avatar = map.value(QStringLiteral("avatarUrl")); !avatar.isNull())
            arguments.avatarUrl = avatar.toString();
        arguments.isChannel = map.value(QStringLiteral("isChannel")).toBool();
        return arguments;
    }
};

struct GroupSettingsRoute
{
    static constexpr QLatin1StringView name { "GroupSettingsScreen" };
    using Arguments = GroupSettingsScreenArguments;
};
