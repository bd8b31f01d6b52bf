/*
 * Stores one value of each type in the in-memory preferences, reads them back, and empties the
 * store again.
 */
#include "platform/preferences.h"

#include <gtest/gtest.h>

TEST(MemoryPreferences, KeepsEachTypeAndReadsOtherTypesAsAbsent)
{
    MemoryPreferences prefs;
    prefs.setInt("n", 7);
    prefs.setBool("b", true);
    prefs.setString("s", "text");
    prefs.setStringList("l", { "one" });
    prefs.setDouble("d", 1.5);

    EXPECT_EQ(prefs.getInt("n"), 7);
    EXPECT_EQ(prefs.getBool("b"), true);
    EXPECT_EQ(prefs.getString("s"), QString("text"));
    EXPECT_EQ(prefs.getStringList("l"), QStringList { "one" });
    EXPECT_EQ(prefs.getDouble("d"), 1.5);

    // No conversion takes place: the number under n is not read as text, nor the flag under b as a
    // number.
    EXPECT_FALSE(prefs.getString("n").has_value());
    EXPECT_FALSE(prefs.getInt("b").has_value());
    EXPECT_FALSE(prefs.getInt("missing").has_value());

    prefs.remove("n");
    EXPECT_FALSE(prefs.contains("n"));
    // Five keys were set and n was removed.
    EXPECT_EQ(prefs.keys().size(), 4);
    prefs.clear();
    EXPECT_TRUE(prefs.keys().isEmpty());
}
