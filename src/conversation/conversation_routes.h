#pragma once

#include "core/app/screen_route.h"

#include <QString>

#include <optional>

// Screens that the conversation opens and a higher subsystem brings (the
// home registers a stand-in until the groups screens come).

struct GroupSettingsScreenArguments
{
    qint64 groupId = 0;
    QString name;
    std::optional<QString> avatarUrl;
    bool isChannel = false;
};

struct GroupSettingsRoute
{
    static constexpr QLatin1StringView name { "GroupSettingsScreen" };
    using Arguments = GroupSettingsScreenArguments;
};
