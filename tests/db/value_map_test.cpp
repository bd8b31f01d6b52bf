#include "db/value.h"
#include "db/value_arena.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string longText(200, 'x'); // beyond the small-string buffer: owns heap memory

TEST(ValueMap, EditsKeepInsertionOrder)
{
    ValueMap map { { "a", 1 }, { "b", longText }, { 7, "seven" } };
    map.set("a", 10); // replaced where it stands
    map.set("c", 3); // appended
    EXPECT_TRUE(map.remove("b"));
    EXPECT_FALSE(map.remove("b"));
    EXPECT_EQ(map, (ValueMap { { "a", 10 }, { 7, "seven" }, { "c", 3 } }));
    ASSERT_NE(map.find(Value(7)), nullptr);
    EXPECT_EQ(*map.find(Value(7)), Value("seven"));
    EXPECT_EQ(map.find("seven"), nullptr);

    ValueMap copy = map;
    copy.set("a", 11);
    EXPECT_EQ(*map.find("a"), Value(10));
    ValueMap moved = std::move(copy);
    EXPECT_EQ(*moved.find("a"), Value(11));
    moved = map;
    EXPECT_EQ(moved, map);
}

// Maps read at open share arena blocks. Under the sanitizers a block freed
// too early, or never, shows here.
TEST(ValueMap, ArenaStorageOutlivesTheArenaAndGrowsOutOfIt)
{
    std::optional<ValueMap> grown;
    std::optional<ValueMap> shared;
    std::optional<ValueMap> copy;
    {
        detail::ValueArena arena;
        ValueMap a(2, &arena);
        a.append("text", longText);
        a.append("n", 1);
        ValueMap b(1, &arena);
        b.append("k", longText);
        a.append("more", 2); // past its room in the block: moves to storage of its own
        grown = std::move(a);
        shared = std::move(b);
        copy = *shared;
        // A piece too large to share a block comes from the heap.
        ValueMap large(detail::ValueArena::maxPieceSize / sizeof(Value) + 1, &arena);
        large.append("x", 1);
        EXPECT_EQ(large.size(), 1u);
    }
    EXPECT_EQ(*grown, (ValueMap { { "text", longText }, { "n", 1 }, { "more", 2 } }));
    EXPECT_EQ(*shared, (ValueMap { { "k", longText } }));
    shared->set("k", "changed in place");
    shared->append("l", 2);
    EXPECT_EQ(*copy, (ValueMap { { "k", longText } }));
    EXPECT_EQ(*shared, (ValueMap { { "k", "changed in place" }, { "l", 2 } }));
}

} // namespace
