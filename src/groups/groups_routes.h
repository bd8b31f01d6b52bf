#pragma once

#include "core/app/screen_route.h"

#include <QtGlobal>

// Screens that the group settings page opens in a full-height bottom sheet.

struct GroupSheetArguments
{
    qint64 groupId = 0;
};

struct GroupAuditLogRoute
{
    static constexpr QLatin1StringView name { "GroupAuditLogScreen" };
    using Arguments = GroupSheetArguments;
};

struct GroupRolesRoute
{
    static constexpr QLatin1StringView name { "GroupRolesScreen" };
    using Arguments = GroupSheetArguments;
};
