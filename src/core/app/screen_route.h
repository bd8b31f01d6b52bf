#pragma once

#include <QLatin1StringView>

#include <concepts>

// A route is one screen's contract: the name it is registered under and the
// one argument type its factory takes, written once in its subsystem's routes
// header:
//
//     struct ChatRoute
//     {
//         static constexpr QLatin1StringView name { "ChatScreen" };
//         using Arguments = ChatScreenArguments;
//     };
//
// The registry opens and registers screens by route, so a caller that hands
// a screen the wrong arguments does not compile.
template <class Route>
concept ScreenRoute = requires {
    { Route::name } -> std::convertible_to<QLatin1StringView>;
    typename Route::Arguments;
};

// The arguments of a screen that needs none beyond its context.
struct NoScreenArguments
{
};
