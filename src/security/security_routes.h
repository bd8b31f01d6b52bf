#pragma once

#include "core/app/screen_route.h"

// The account and security screens that others open (the settings page, the
// login screen): none takes arguments beyond the context.

struct RecoveryMethodsRoute
{
    static constexpr QLatin1StringView name { "RecoveryMethodsScreen" };
    using Arguments = NoScreenArguments;
};

struct AccountRecoveryRoute
{
    static constexpr QLatin1StringView name { "AccountRecoveryScreen" };
    using Arguments = NoScreenArguments;
};

struct SessionsRoute
{
    static constexpr QLatin1StringView name { "SessionsScreen" };
    using Arguments = NoScreenArguments;
};
