/*
 * Checks the registry that turns a route type and its arguments into a screen through a factory
 * registered under the route's name. Which arguments a route accepts is settled at compile time by
 * the static assertions; the tests cover what is left for run time, namely what the factory
 * receives and which exception a failed lookup throws. The factories return null and only record
 * their calls, since no widget is needed for that. Each context has its own registry, so the tests
 * build fresh ones.
 */
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct ProbeArguments
{
    // create without arguments passes a default-made struct, so the factory sees 0.
    int id = 0;
};

// A route is a name, which is the registry's key, together with the type of its arguments.
struct ProbeRoute
{
    static constexpr QLatin1StringView name { "ProbeScreen" };
    using Arguments = ProbeArguments;
};

// The same name as ProbeRoute with other arguments: what two routes headers
// that disagree would give.
struct ClashingProbeRoute
{
    static constexpr QLatin1StringView name { "ProbeScreen" };
    using Arguments = StatusScreenArguments;
};

// True when the call would compile. The expression is never run, so this can be asked without a
// registry or a factory.
template <class Route, class Arguments>
concept OpensWith = requires(const ScreenRegistry &screens, const Arguments &arguments)
{
    screens.create<Route>(arguments);
};

// A screen opened with the wrong arguments, or none where some are needed by
// a route without defaults, does not compile.
static_assert(OpensWith<ChatRoute, ChatScreenArguments>);
static_assert(!OpensWith<ChatRoute, StatusScreenArguments>);
// Neither a loose map nor, below, a bare number is converted to the route's argument type.
static_assert(!OpensWith<StatusRoute, QVariantMap>);
static_assert(!OpensWith<UserProfileRoute, qint64>);
static_assert(!ScreenRoute<ProbeArguments>, "a type without a name is no route");

// Both stores live in memory, so contexts made here share nothing and leave nothing on disk.
std::unique_ptr<AppContext> makeContext()
{
    return std::make_unique<AppContext>(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")),
        std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
}

TEST(ScreenRegistry, EachContextCreatesItsOwnScreensByRouteWithTheContextAndArguments)
{
    auto context = makeContext();
    auto other = makeContext();
    ScreenRegistry &screens = context->screens();
    int seen = 0;
    AppContext *seenContext = nullptr;
    int made = 0;
    screens.add<ProbeRoute>([&](AppContext &c, const ProbeArguments &arguments) -> QWidget * {
        seenContext = &c;
        seen = arguments.id;
        ++made;
        return nullptr;
    });
    EXPECT_TRUE(screens.contains<ProbeRoute>());
    EXPECT_FALSE(other->screens().contains<ProbeRoute>()) << "no registry shared between contexts";
    screens.create<ProbeRoute>({ 7 });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seenContext, context.get());
    EXPECT_EQ(seen, 7);

    // A placeholder never replaces what is there; add does.
    screens.addIfMissing<ProbeRoute>([&](AppContext &, const ProbeArguments &) -> QWidget * {
        // Adding 100 makes a wrong call plain: had this factory run, the count would be 101 and
        // not 2.
        made += 100;
        return nullptr;
    });
    screens.create<ProbeRoute>();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(seen, 0) << "no arguments are the default ones";

    screens.remove<ProbeRoute>();
    EXPECT_FALSE(screens.contains<ProbeRoute>());
    EXPECT_THROW(screens.create<ProbeRoute>(), std::out_of_range);
}

TEST(ScreenRegistry, RefusesARouteWhoseArgumentsDisagreeWithTheRegisteredOnes)
{
    auto context = makeContext();
    ScreenRegistry &screens = context->screens();
    int made = 0;
    screens.add<ProbeRoute>([&](AppContext &, const ProbeArguments &) -> QWidget * {
        ++made;
        return nullptr;
    });
    // The name is found, so this is no missing screen: the argument types are compared and differ.
    // The two failures have different exceptions, out_of_range for an unknown name and
    // invalid_argument here.
    EXPECT_THROW(screens.create<ClashingProbeRoute>(), std::invalid_argument);
    EXPECT_EQ(made, 0) << "the factory never saw arguments of another type";
}

TEST(ScreenRegistry, ARouteWithNoScreenThrowsAndAddsNothing)
{
    auto context = makeContext();
    ScreenRegistry &screens = context->screens();
    EXPECT_FALSE(screens.contains<ProbeRoute>());
    EXPECT_THROW(screens.create<ProbeRoute>({ 1 }), std::out_of_range);
    // A failed lookup must not leave an empty entry behind, or addIfMissing would take the route
    // for registered.
    EXPECT_FALSE(screens.contains<ProbeRoute>());
}

} // namespace
