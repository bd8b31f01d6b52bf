/*
 * Checks helpers that read loosely typed server JSON: readers that fall back to a default, and
 * three flag tests that each accept a different way of writing true.
 */
#include "core/net/json_util.h"

#include <gtest/gtest.h>

TEST(JsonUtil, ReadsServerValuesLeniently)
{
    const QJsonObject o = *json::parseObject(
        R"({"a": 5, "b": "12", "c": "x", "d": 1.5, "e": true, "f": null, "g": "{\"k\":1}", "h": "not json"})");
    EXPECT_EQ(json::intOr(o, QLatin1StringView("a")), 5);
    EXPECT_EQ(json::intOr(o, QLatin1StringView("b")), 12);
    EXPECT_EQ(json::intOr(o, QLatin1StringView("c"), -1), -1);
    // A fraction is not rounded: 1.5 gives the fallback, as does the text x above.
    EXPECT_EQ(json::intOr(o, QLatin1StringView("d"), -1), -1);
    EXPECT_EQ(json::textOr(o, QLatin1StringView("a")), QString("5"));
    EXPECT_EQ(json::textOr(o, QLatin1StringView("f"), "none"), QString("none"));
    // An object may arrive packed as JSON text; text that does not parse gives an empty object,
    // not an error.
    EXPECT_EQ(json::objectOrText(o.value("g")).value("k").toInt(), 1);
    EXPECT_TRUE(json::objectOrText(o.value("h")).isEmpty());
    EXPECT_FALSE(json::parseObject("[1]").has_value());
    EXPECT_FALSE(json::parseObject("{broken").has_value());
}

TEST(JsonUtil, EachFlagRuleCountsOnlyItsOwnValues)
{
    struct Case
    {
        const char *json;
        bool isTrue;
        bool isTrueOrOne;
        bool isTrueText;
    };
    // isTrueOrOne() sees numbers by value, so 1.0 passes like 1 while 2 does not; isTrueText()
    // takes the lower-case text only.
    const Case cases[] = {
        { "true", true, true, false },
        { "false", false, false, false },
        { "1", false, true, false },
        { "1.0", false, true, false },
        { "0", false, false, false },
        { "2", false, false, false },
        { "\"true\"", false, false, true },
        { "\"True\"", false, false, false },
        { "\"1\"", false, false, false },
        { "null", false, false, false },
        { "{}", false, false, false },
    };
    for (const Case &c : cases) {
        const QJsonValue v = json::parseObject(QByteArray("{\"v\": ") + c.json + "}")->value("v");
        EXPECT_EQ(json::isTrue(v), c.isTrue) << c.json;
        EXPECT_EQ(json::isTrueOrOne(v), c.isTrueOrOne) << c.json;
        EXPECT_EQ(json::isTrueText(v), c.isTrueText) << c.json;
    }
    // A missing field reads as undefined and counts as false in all three.
    const QJsonObject empty;
    EXPECT_FALSE(json::isTrue(empty.value("absent")));
    EXPECT_FALSE(json::isTrueOrOne(empty.value("absent")));
    EXPECT_FALSE(json::isTrueText(empty.value("absent")));
}
