#include "core/net/json_util.h"

#include <gtest/gtest.h>

TEST(JsonUtil, ReadsServerValuesLeniently)
{
    const QJsonObject o = *json::parseObject(
        R"({"a": 5, "b": "12", "c": "x", "d": 1.5, "e": true, "f": null, "g": "{\"k\":1}", "h": "not json"})");
    EXPECT_EQ(json::intOr(o, QLatin1StringView("a")), 5);
    EXPECT_EQ(json::intOr(o, QLatin1StringView("b")), 12);
    EXPECT_EQ(json::intOr(o, QLatin1StringView("c"), -1), -1);
    EXPECT_EQ(json::intOr(o, QLatin1StringView("d"), -1), -1);
    EXPECT_EQ(json::textOr(o, QLatin1StringView("a")), QString("5"));
    EXPECT_EQ(json::textOr(o, QLatin1StringView("f"), "none"), QString("none"));
    EXPECT_TRUE(json::boolOr(o, QLatin1StringView("e")));
    EXPECT_EQ(json::objectOrText(o.value("g")).value("k").toInt(), 1);
    EXPECT_TRUE(json::objectOrText(o.value("h")).isEmpty());
    EXPECT_FALSE(json::parseObject("[1]").has_value());
    EXPECT_FALSE(json::parseObject("{broken").has_value());
}
