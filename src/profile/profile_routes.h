#pragma once

#include "core/app/screen_route.h"

// The settings screens that other pages open by name.

struct PrivacySettingsRoute
{
    static constexpr QLatin1StringView name { "PrivacySettingsScreen" };
    using Arguments = NoScreenArguments;
};
