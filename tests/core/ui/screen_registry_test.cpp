#include "core/app/screen_registry.h"
#include "core/ui/navigation/status_screen_route.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenRegistry, CreatesScreensByNameWithTheirArguments)
{
    QVariantMap seen;
    int made = 0;
    ScreenRegistry::add("ProbeScreen", [&](const QVariantMap &arguments) -> QWidget * {
        seen = arguments;
        ++made;
        return nullptr;
    });
    EXPECT_TRUE(ScreenRegistry::contains("ProbeScreen"));
    ScreenRegistry::create("ProbeScreen", { { "id", 7 } });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(seen.value("id").toInt(), 7);

    ScreenRegistry::remove("ProbeScreen");
    EXPECT_FALSE(ScreenRegistry::contains("ProbeScreen"));
    EXPECT_THROW(ScreenRegistry::create("ProbeScreen"), std::out_of_range);
}

TEST(StatusScreenArguments, TravelAsAMapAndBack)
{
    const StatusScreenArguments banned { StatusType::banned, QStringLiteral("spam"), QStringLiteral("None"),
        std::nullopt };
    const QVariantMap map = banned.toMap();
    EXPECT_EQ(map.value("type").toString(), QString("StatusType.banned"));
    EXPECT_FALSE(map.contains("updateUrl"));
    const StatusScreenArguments back = StatusScreenArguments::fromMap(map);
    EXPECT_EQ(back.type, StatusType::banned);
    EXPECT_EQ(back.reason, QString("spam"));
    EXPECT_EQ(back.until, QString("None"));
    EXPECT_FALSE(back.updateUrl.has_value());

    EXPECT_EQ(statusTypeFromText("StatusType.updateRequired"), StatusType::updateRequired);
    EXPECT_EQ(statusTypeFromText("StatusType.maintenance"), StatusType::maintenance);
    EXPECT_FALSE(statusTypeFromText("maintenance").has_value());
    EXPECT_THROW(StatusScreenArguments::fromMap({ { "type", "StatusType.closed" } }), std::invalid_argument);
}

} // namespace
