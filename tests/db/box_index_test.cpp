/*
 * Exercises the sorted frame list and the index of live frames entirely in memory. Tests
 * hand-build frames, feed them in singly or as batches, then compare the surviving keys and
 * values, the count of superseded frames and the recorded changes. Batches settle in the order
 * they were begun: commit and cancelTransaction both act on the oldest one still pending.
 */
#include "db/box_index.h"
#include "db/key_skip_list.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// The fixed length of 45 lets tests lay frames end to end: one at offset 0 is followed by one at
// 45. Frames that get no explicit offset carry -1.
FramePtr live(const Key &key, Value value, std::int64_t offset = -1)
{
    auto f = std::make_shared<Frame>(key, std::move(value));
    f->offset = offset;
    f->length = 45;
    return f;
}

FramePtr deletion(const Key &key)
{
    return std::make_shared<Frame>(Frame::deletedFrame(key));
}

std::vector<Key> keysOf(const BoxIndex &index)
{
    std::vector<Key> keys;
    for (const FramePtr &f : index.frames())
        keys.push_back(f->key);
    return keys;
}

// GoogleTest builds a new fixture for each test, so the index and the recorded changes both start
// empty.
class Index : public ::testing::Test
{
protected:
    Index()
    {
        index.setChangeListener([this](const BoxChange &change) { changes.push_back(change); });
    }

    // An absent key yields a marker text instead of a null dereference, so a failed comparison
    // shows what was missing.
    Value valueOf(const Key &key) const
    {
        const Frame *f = index.get(key);
        return f ? f->value() : Value("<absent>");
    }

    BoxIndex index;
    std::vector<BoxChange> changes;
};

TEST(KeyOrder, IntsFirstThenTextsByUtf16Units)
{
    KeySkipList list;
    for (const Key &k : { Key("a"), Key(10), Key("B"), Key(2) })
        list.insert(live(k, 0));
    std::vector<Key> order;
    for (const auto &node : list)
        order.push_back(node.key());
    EXPECT_EQ(order, (std::vector<Key> { 2, 10, "B", "a" }));

    // A prefix sorts before the longer text, but length counts only when all shared units are
    // equal: "b" still follows "abc".
    EXPECT_LT(compareKeys("ab", "abc"), 0);
    EXPECT_GT(compareKeys("b", "abc"), 0);
    // U+FF01 is one UTF-16 unit (0xFF01); U+1F600 starts with 0xD83D: UTF-16 puts the emoji first,
    // although its code point is larger.
    EXPECT_LT(compareKeys("\xF0\x9F\x98\x80", "\xEF\xBC\x81"), 0);
    // The extra "x" makes the emoji text longer, yet the first unit decides. Comparing UTF-8 bytes
    // would give the opposite order, as 0xEF is below 0xF0.
    EXPECT_GT(compareKeys("\xEF\xBC\x81",
                  "\xF0\x9F\x98\x80"
                  "x"),
        0);
}

TEST(KeySkipListTest, BehavesLikeAnOrderedMap)
{
    KeySkipList list;
    std::map<std::int64_t, int> reference;
    // The fixed seed repeats the same sequence of operations on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int key = 0; key < 600; key += 2) { // ascending: the append path
        list.insert(live(key, -key));
        reference[key] = -key;
    }
    for (int step = 0; step < 20000; ++step) {
        // Mostly inside the list, sometimes past its end.
        const std::int64_t key = step % 10 == 0 ? 600 + step : random() % 700;
        const int heightBefore = list.height();
        if (random() % 3 == 0) {
            const FramePtr removed = list.remove(key);
            EXPECT_EQ(removed != nullptr, reference.erase(key) == 1);
            EXPECT_GE(list.height(), heightBefore - 1); // drops one level at most
        } else {
            const FramePtr previous = list.insert(live(key, step));
            // The lookup must come before the assignment below, which would make the key present
            // in every case.
            EXPECT_EQ(previous != nullptr, reference.count(key) == 1);
            reference[key] = step;
            EXPECT_LE(list.height(), heightBefore + 1); // grows one level at most
        }
        ASSERT_LE(list.height(), KeySkipList::maxHeight);
        ASSERT_GE(list.height(), 1);
        ASSERT_EQ(list.length(), reference.size());
    }
    auto it = reference.begin();
    for (const auto &node : list) {
        // Stops before the reference iterator is dereferenced at its end if the list holds too
        // many nodes; the check after the loop catches too few.
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(node.key(), Key(it->first));
        EXPECT_EQ(node.frame->value(), Value(it->second));
        ++it;
    }
    EXPECT_EQ(it, reference.end());
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_EQ(list.height(), 1);
    EXPECT_EQ(list.begin(), list.end());
}

TEST_F(Index, CountsSupersededFramesAndPublishes)
{
    index.insertFrame(live(1, "a"), false);
    EXPECT_EQ(index.deletedEntries(), 0);
    EXPECT_TRUE(changes.empty());

    index.insertFrame(live(1, "b"));
    EXPECT_EQ(index.deletedEntries(), 1);
    index.insertFrame(deletion(1));
    // Both "a" and "b" are now superseded: the replacement counted one and the deletion the other.
    EXPECT_EQ(index.deletedEntries(), 2);
    index.insertFrame(deletion(99)); // absent: nothing counted, nothing published
    EXPECT_EQ(index.deletedEntries(), 2);
    EXPECT_EQ(changes, (std::vector<BoxChange> { { 1, Value("b") }, { 1, std::nullopt } }));
}

TEST_F(Index, BatchThatChangesNothingIsNotQueued)
{
    EXPECT_FALSE(index.beginTransaction({ deletion(1), deletion("x") }));
    EXPECT_EQ(index.pendingTransactions(), 0u);
    EXPECT_TRUE(index.beginTransaction({ live(1, "a") }));
    EXPECT_EQ(index.pendingTransactions(), 1u);
    index.commit();
    EXPECT_EQ(index.pendingTransactions(), 0u);
}

TEST_F(Index, CancelHandsTheRestoreToALaterBatch)
{
    const FramePtr onDisk = live("k", "A", 0);
    index.insertFrame(onDisk, false);
    // B replaces A and C replaces B, so cancelling the first batch must pass A on to the second as
    // its frame to restore.
    ASSERT_TRUE(index.beginTransaction({ live("k", "B") }));
    ASSERT_TRUE(index.beginTransaction({ live("k", "C") }));

    index.cancelTransaction(); // the write of B failed while C still waits
    EXPECT_EQ(valueOf("k"), Value("C"));
    changes.clear();

    index.cancelTransaction(); // C fails too: A comes back, not B
    EXPECT_EQ(valueOf("k"), Value("A"));
    // Compares pointers, not values: the very frame inserted at the start returns, with its offset
    // of 0.
    EXPECT_EQ(index.get("k"), onDisk.get());
    EXPECT_EQ(changes, (std::vector<BoxChange> { { "k", Value("A") } }));
}

TEST_F(Index, CancelOfANewKeyRemovesItUnlessALaterBatchWroteIt)
{
    ASSERT_TRUE(index.beginTransaction({ live("new", 1), live("other", 2) }));
    // Drops whatever was recorded so far, so the comparison below sees only what the cancel
    // publishes.
    changes.clear();
    index.cancelTransaction();
    EXPECT_EQ(index.length(), 0u);
    EXPECT_EQ(changes, (std::vector<BoxChange> { { "new", std::nullopt }, { "other", std::nullopt } }));

    ASSERT_TRUE(index.beginTransaction({ live("new", 1) }));
    ASSERT_TRUE(index.beginTransaction({ live("new", 2) }));
    index.cancelTransaction();
    EXPECT_EQ(valueOf("new"), Value(2));
    // The later batch no longer restores the first one's value when it fails: the key was new.
    index.cancelTransaction();
    EXPECT_EQ(index.length(), 0u);
}

TEST_F(Index, CancelRestoresDeletedKeys)
{
    index.insertFrame(live(1, "one", 0), false);
    index.insertFrame(live(2, "two", 45), false);
    // One batch covers three cases: a deleted key, a replaced key and a new one. The first two
    // supersede a frame each, giving the count of 2 checked at the end.
    ASSERT_TRUE(index.beginTransaction({ deletion(1), live(2, "TWO"), live(3, "three") }));
    EXPECT_EQ(keysOf(index), (std::vector<Key> { 2, 3 }));
    index.cancelTransaction();
    EXPECT_EQ(keysOf(index), (std::vector<Key> { 1, 2 }));
    EXPECT_EQ(valueOf(1), Value("one"));
    EXPECT_EQ(valueOf(2), Value("two"));
    EXPECT_EQ(index.deletedEntries(), 2); // unchanged by the cancel
}

TEST_F(Index, FramesToKeepIncludePendingRestores)
{
    const FramePtr onDisk = live(1, "A", 0);
    index.insertFrame(onDisk, false);
    ASSERT_TRUE(index.beginTransaction({ live(1, "B") }));
    const auto keep = index.framesToKeep();
    // The two frames are B, which is live, and A, which a cancel would bring back. After the
    // commit nothing can restore A, so one remains.
    EXPECT_EQ(keep.size(), 2u);
    EXPECT_NE(std::find(keep.begin(), keep.end(), onDisk), keep.end());
    index.commit();
    EXPECT_EQ(index.framesToKeep().size(), 1u);
}

TEST_F(Index, ClearPublishesEveryKey)
{
    for (int k : { 3, 1, 2 })
        index.insertFrame(live(k, k), false);
    // Supersedes a frame so that the count is 1 before the clear and its return to 0 means
    // something. Four frames went in, but clear reports the three live keys.
    index.insertFrame(live(1, 10), false);
    EXPECT_EQ(index.clear(), 3);
    EXPECT_EQ(index.length(), 0u);
    EXPECT_EQ(index.deletedEntries(), 0);
    // The keys went in as 3, 1, 2, but the removals are published in key order.
    EXPECT_EQ(
        changes, (std::vector<BoxChange> { { 1, std::nullopt }, { 2, std::nullopt }, { 3, std::nullopt } }));
}

} // namespace
