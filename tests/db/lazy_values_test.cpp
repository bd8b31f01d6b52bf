// Values of a box read at open are checked there and built when first read:
// what that laziness could break.
#include "db/box_index.h"
#include "db/crc32.h"
#include "db/db_errors.h"
#include "db/db_test_util.h"
#include "db/frame_file_parser.h"
#include "db/frame_reader.h"
#include "db/frame_writer.h"
#include "db/qelt.h"
#include "db/value_checker.h"
#include "db/value_warm_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

using dbtest::messageRecord;

Bytes plaintextOf(const Value &value, const AdapterRegistry &registry)
{
    FrameWriter writer(registry);
    writer.writeValue(value);
    const auto bytes = writer.toBytes();
    return Bytes(bytes.begin(), bytes.end());
}

using dbtest::frameWithPlaintext;

class LazyValues : public ::testing::Test
{
protected:
    LazyValues() { engine.init(dir.path()); }

    std::shared_ptr<EagerBox> open() { return engine.openBox("messages", dbtest::cipher()); }

    // A box of count records on disk, closed.
    std::map<int, Value> fill(int count)
    {
        std::map<int, Value> model;
        auto box = open();
        std::vector<std::pair<Key, Value>> batch;
        for (int id = 1; id <= count; ++id) {
            model[id] = messageRecord(id, std::string(static_cast<std::size_t>(20 + id % 150), 'a' + id % 26));
            batch.emplace_back(id, model[id]);
        }
        box->putAll(std::move(batch));
        box->close();
        return model;
    }

    static void expectHolds(EagerBox &box, const std::map<int, Value> &model)
    {
        ASSERT_EQ(box.length(), model.size());
        auto it = model.begin();
        for (const Value &value : box.values()) {
            ASSERT_NE(it, model.end());
            EXPECT_EQ(value, it->second) << "key " << it->first;
            ++it;
        }
        for (const auto &[key, value] : model)
            EXPECT_EQ(box.get(key), value) << "key " << key;
    }

    // The frames of a box of count records as an open leaves them, every
    // value still to build, with the records they hold.
    std::vector<FramePtr> pendingFrames(int count, std::map<int, Value> &model)
    {
        model = fill(count);
        const std::filesystem::path path = open()->path();
        engine.box("messages")->close();
        BoxIndex index;
        EXPECT_EQ(FrameFileParser::parseFrames(dbtest::readFile(path), index, engine, cipher), -1);
        return index.frames();
    }

    dbtest::TempDir dir;
    QeltEngine engine;
    BoxCipher cipher = dbtest::cipher();
};

TEST_F(LazyValues, CheckVouchesOnlyForWhatTheReaderReads)
{
    struct Case
    {
        const char *what;
        Bytes plaintext;
        bool readable;
    };
    Bytes deep;
    for (int i = 0; i < 300; ++i)
        deep.insert(deep.end(), { 10, 1, 0, 0, 0 });
    deep.push_back(0);
    const std::vector<Case> cases {
        { "a record", plaintextOf(messageRecord(3, "текст 👍"), engine), true },
        { "every list type",
            plaintextOf(
                Value::List { ByteList { 1, 2 }, DoubleList { NAN, 1.5 }, BoolList { true }, Value() },
                engine),
            true },
        { "nothing", {}, false },
        { "an unknown type", { 13 }, false },
        { "a text past the end", { 4, 10, 0, 0, 0, 'a' }, false },
        { "a text that is not UTF-8", { 4, 2, 0, 0, 0, 0xC3, 0x28 }, false },
        { "a short text that is not UTF-8", { 4, 1, 0, 0, 0, 0xFF }, false },
        { "NaN as an int", { 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F }, false },
        { "infinity in an int list", { 6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F }, false },
        { "a huge list count", { 10, 0xFF, 0xFF, 0xFF, 0xFF, 0 }, false },
        { "a map count past the end", { 11, 2, 0, 0, 0, 0, 0, 0 }, false },
        { "a string list whose text is cut", { 9, 1, 0, 0, 0, 5, 0, 0, 0, 'a' }, false },
        { "nesting deeper than the reader allows", deep, false },
        // Read at once instead: the check leaves the adapters' types to the reader.
        { "a date-time", plaintextOf(DateTime { 5, true }, engine), false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(detail::ValueChecker::readable(c.plaintext.data(), c.plaintext.size()), c.readable)
            << c.what;
        if (!c.readable && std::string(c.what) != "a date-time") {
            FrameReader reader(c.plaintext, engine);
            EXPECT_ANY_THROW(reader.readValue()) << c.what;
        }
    }

    // Damage anywhere in a record: whatever the check lets through reads,
    // and an open of a file with the damaged record after the good one
    // (whose keys it is compared with) either fails or reads it back.
    // Records that read go into one file, each after a good record as in
    // its own file; one that does not needs a file of its own, since the
    // open ends there. Those opens cost an arena each under the sanitizers,
    // so the slice opens refused records only up to refusedOpens; the full
    // sweep opens every one (and the fuzz target's record mode goes on).
    const ValueMap goodRecord = messageRecord(77, "héllo wörld, a longer text than sixteen bytes");
    const Bytes good = plaintextOf(goodRecord, engine);
    const Bytes goodFrame = frameWithPlaintext(1, good, cipher);
    constexpr int rounds = 5000;
    constexpr int refusedOpens = dbtest::fullSweep ? rounds : 600;
    std::mt19937 random(5);
    int vouched = 0;
    int refused = 0;
    Bytes readsFile;
    std::vector<Value> readsValues;
    for (int round = 0; round < rounds; ++round) {
        Bytes damaged = good;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
            damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        if (random() % 4 == 0)
            damaged.resize(random() % damaged.size());

        Value expected;
        bool reads = true;
        try {
            FrameReader reader(damaged, engine);
            expected = reader.readValue();
        } catch (const std::exception &) {
            reads = false;
        }
        if (detail::ValueChecker::readable(damaged.data(), damaged.size())) {
            ++vouched;
            EXPECT_TRUE(reads) << "round " << round;
        }

        if (reads) {
            const auto key = static_cast<std::uint32_t>(2 * readsValues.size() + 2);
            const Bytes goodBefore = frameWithPlaintext(key - 1, good, cipher);
            const Bytes damagedFrame = frameWithPlaintext(key, damaged, cipher);
            readsFile.insert(readsFile.end(), goodBefore.begin(), goodBefore.end());
            readsFile.insert(readsFile.end(), damagedFrame.begin(), damagedFrame.end());
            readsValues.push_back(expected);
        } else if (refused < refusedOpens) {
            ++refused;
            Bytes file = goodFrame;
            const Bytes damagedFrame = frameWithPlaintext(2, damaged, cipher);
            file.insert(file.end(), damagedFrame.begin(), damagedFrame.end());
            BoxIndex index;
            EXPECT_ANY_THROW(FrameFileParser::parseFrames(file, index, engine, cipher)) << "round " << round;
        }
    }
    EXPECT_GT(vouched, 500); // most damage to text bytes and numbers still reads
    EXPECT_GE(refused, 600); // the slice reaches its last refused open

    BoxIndex index;
    ASSERT_EQ(FrameFileParser::parseFrames(readsFile, index, engine, cipher), -1);
    ASSERT_EQ(index.length(), 2 * readsValues.size());
    for (std::size_t i = 0; i < readsValues.size(); ++i) {
        const auto key = static_cast<std::int64_t>(2 * i + 2);
        // NaN is never equal to itself: compare the bytes written again.
        EXPECT_EQ(plaintextOf(index.get(key)->value(), engine), plaintextOf(readsValues[i], engine)) << "read " << i;
        EXPECT_EQ(index.get(key - 1)->value(), Value(goodRecord)) << "read " << i;
    }
}

TEST_F(LazyValues, DamagedValuesEndTheOpenNotTheFirstRead)
{
    struct Case
    {
        const char *what;
        Bytes plaintext;
    };
    const std::vector<Case> cases {
        { "not UTF-8", { 4, 2, 0, 0, 0, 0xC3, 0x28 } },
        { "NaN as an int", { 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F } },
        { "a count past the end", { 11, 9, 0, 0, 0, 4, 1, 0, 0, 0, 'a' } },
        { "an unknown type", { 14 } },
    };
    const Bytes first = frameWithPlaintext(1, plaintextOf(messageRecord(1, "fine"), engine), cipher);
    for (const Case &c : cases) {
        Bytes file = first;
        const Bytes bad = frameWithPlaintext(2, c.plaintext, cipher);
        file.insert(file.end(), bad.begin(), bad.end());

        FrameReader reader(c.plaintext, engine);
        std::string readerError;
        try {
            reader.readValue();
        } catch (const std::exception &e) {
            readerError = e.what();
        }
        ASSERT_FALSE(readerError.empty()) << c.what;
        BoxIndex index;
        try {
            FrameFileParser::parseFrames(file, index, engine, cipher);
            ADD_FAILURE() << c.what << ": the open went through";
        } catch (const std::exception &e) {
            EXPECT_EQ(std::string(e.what()), readerError) << c.what;
        }

        // The same through the box: the open fails and leaves the file as it was.
        dbtest::writeFile(dir.file("messages.qelt"), file);
        EXPECT_ANY_THROW(open()) << c.what;
        EXPECT_FALSE(engine.isBoxOpen("messages"));
        EXPECT_EQ(dbtest::readFile(dir.file("messages.qelt")), file) << c.what;
    }
}

TEST_F(LazyValues, ValuesAreBuiltAtTheirFirstReadAndOutliveTheIndex)
{
    const std::string large(40 * 1024, 'L'); // past what an arena piece holds: read at once
    Bytes file;
    for (const auto &[key, value] : std::vector<std::pair<int, Value>> { { 1, messageRecord(1, "one") },
             { 2, "two" }, { 3, DateTime { 1700000000123000, true } }, { 4, large } }) {
        const Bytes frame
            = frameWithPlaintext(static_cast<std::uint32_t>(key), plaintextOf(value, engine), cipher);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    FramePtr kept;
    {
        BoxIndex index;
        EXPECT_EQ(FrameFileParser::parseFrames(file, index, engine, cipher), -1);
        EXPECT_FALSE(index.get(1)->valueBuilt());
        EXPECT_FALSE(index.get(2)->valueBuilt());
        EXPECT_TRUE(index.get(3)->valueBuilt()) << "an adapter's type is read at open";
        EXPECT_TRUE(index.get(4)->valueBuilt()) << "a large value is read at open";
        EXPECT_EQ(index.get(1)->value(), Value(messageRecord(1, "one")));
        EXPECT_TRUE(index.get(1)->valueBuilt());
        EXPECT_EQ(index.get(3)->value(), Value(DateTime { 1700000000123000, true }));
        EXPECT_EQ(index.get(4)->value(), Value(large));
        kept = index.frames()[1];
        ASSERT_EQ(kept->key, Key(2));
        EXPECT_FALSE(kept->valueBuilt());
        // A copy of a pending frame holds the value.
        const Frame copy = *index.get(2);
        EXPECT_TRUE(copy.valueBuilt());
        EXPECT_EQ(copy.value(), Value("two"));
    }
    EXPECT_EQ(kept->value(), Value("two"));
}

TEST_F(LazyValues, RecordsKeptWithoutTheirKeysReadBackWhateverTheKeysBefore)
{
    // Records are kept without the keys they share with the record before;
    // every change of keys (order, count, type, a nested map) must show.
    const std::string longText(120, 'q');
    const std::vector<Value> values {
        ValueMap { { "a", 1 }, { "b", "x" } },
        ValueMap { { "a", 2 }, { "b", "y" } },
        ValueMap { { "b", "z" }, { "a", 3 } },
        ValueMap { { "a", 4 }, { "b", longText } },
        ValueMap { { 1, Value() }, { true, Value::List { 1, 2 } } },
        ValueMap { { "a", 5 } },
        ValueMap {},
        ValueMap { { "a", ValueMap { { "a", 1 }, { "b", 2 } } }, { "b", "nested" } },
        ValueMap { { "a", 6 }, { "bb", "y" } },
        ValueMap { { "a", true }, { "b", Value() } },
        "not a map",
        ValueMap { { "a", 7.5 }, { "b", "after a text" } },
    };
    Bytes file;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Bytes frame
            = frameWithPlaintext(static_cast<std::uint32_t>(i), plaintextOf(values[i], engine), cipher);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    std::vector<FramePtr> frames;
    {
        BoxIndex index;
        EXPECT_EQ(FrameFileParser::parseFrames(file, index, engine, cipher), -1);
        frames = index.frames();
    }
    ASSERT_EQ(frames.size(), values.size());
    for (std::size_t i = values.size(); i-- > 0;) {
        EXPECT_FALSE(frames[i]->valueBuilt()) << i;
        EXPECT_EQ(frames[i]->value(), values[i]) << i;
    }
}

TEST_F(LazyValues, FieldsAreReadFromKeptPlaintextWithoutBuildingTheRecord)
{
    // Every kind of value stands before the field looked for, so that each
    // is stepped over; records are kept with their keys and without them.
    const ValueMap everyKind {
        { "bytes", ByteList { 1, 2, 3 } },
        { "ints", IntList { -1, 1LL << 40 } },
        { "doubles", DoubleList { 0.5, -2.25 } },
        { "bools", BoolList { true, false, true } },
        { "texts", StringList { "", "два", "three" } },
        { "list", Value::List { 1, "x", Value(), ValueMap { { "a", 1 } } } },
        { "map", ValueMap { { "a", ValueMap { { "b", IntList { 7 } } } }, { 2, "int key" } } },
        { "none", Value() },
        { "double", 2.5 },
        { "flag", false },
        { "a", "last" },
    };
    ValueMap everyKindAgain = everyKind;
    everyKindAgain.set(Value("a"), Value(std::string(200, 'z')));
    const std::vector<Value> values {
        everyKind,
        everyKindAgain, // the keys of the record before
        ValueMap { { 1, "an int key" }, { "1", "a text key" } },
        ValueMap {},
        ValueMap { { "a", Value() } },
        ValueMap { { "ab", 1 }, { "a", 2 } },
        "not a map",
        Value::List { ValueMap { { "a", 1 } } },
    };
    Bytes file;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Bytes frame
            = frameWithPlaintext(static_cast<std::uint32_t>(i), plaintextOf(values[i], engine), cipher);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    BoxIndex index;
    EXPECT_EQ(FrameFileParser::parseFrames(file, index, engine, cipher), -1);
    const std::vector<FramePtr> frames = index.frames();
    ASSERT_EQ(frames.size(), values.size());
    const std::vector<std::string> names { "a", "ab", "1", "bytes", "list", "map", "none", "flag", "b", "" };
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(frames[i]->valueBuilt());
        const auto *map = values[i].getIf<ValueMap>();
        EXPECT_EQ(frames[i]->isMap(), map != nullptr);
        for (const std::string &name : names) {
            const Value *expected = map ? map->find(name) : nullptr;
            const std::optional<Value> found = frames[i]->field(name);
            EXPECT_EQ(found.has_value(), expected != nullptr) << name;
            if (found && expected)
                EXPECT_EQ(*found, *expected) << name;
        }
        EXPECT_FALSE(frames[i]->valueBuilt()) << "a field read builds nothing";
        // Built, the same answers come from the value.
        EXPECT_EQ(frames[i]->value(), values[i]);
        EXPECT_EQ(frames[i]->isMap(), map != nullptr);
        for (const std::string &name : names)
            EXPECT_EQ(frames[i]->field(name).has_value(), map && map->find(name)) << name;
    }
}

TEST_F(LazyValues, FirstReadsAfterDeletesOverwritesAndCompaction)
{
    std::map<int, Value> model = fill(600);
    auto box = open();
    // Deleting every third key compacts the file (the default strategy)
    // while no value has been read yet.
    std::vector<Key> gone;
    for (int id = 3; id <= 600; id += 3) {
        gone.push_back(id);
        model.erase(id);
    }
    box->deleteAll(gone);
    EXPECT_EQ(box->deletedEntries(), 0) << "compacted";
    for (int id = 1; id <= 600; id += 10) {
        model[id] = "overwritten " + std::to_string(id);
        box->put(id, model[id]);
    }
    box->put(2, Value()); // a null value is a value
    model[2] = Value();
    box->compact();
    expectHolds(*box, model);
    box->close();

    expectHolds(*open(), model);
}

TEST_F(LazyValues, TwoThreadsReadingAtOnceGetTheSameValues)
{
    const std::map<int, Value> model = fill(3000);
    auto box = open();
    std::vector<const Value *> seen[2];
    int mismatches[2] = { 0, 0 };
    const auto readAll = [&](int which) {
        // One thread goes front to back, the other back to front, so that
        // they meet in the middle on values neither has built yet.
        for (int i = 0; i < 3000; ++i) {
            const int id = which == 0 ? 1 + i : 3000 - i;
            if (box->get(id) != model.at(id))
                ++mismatches[which];
        }
        for (const Value &value : box->values())
            seen[which].push_back(&value);
    };
    std::thread other(readAll, 1);
    readAll(0);
    other.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    EXPECT_EQ(seen[0], seen[1]) << "each value built once, where its frame holds it";
}

// --- building the values on a thread of their own ---------------------------

TEST_F(LazyValues, FieldsReadWhileAnotherThreadBuildsTheValuesAreTheSame)
{
    // The warm-up gives each plaintext back as it builds the value: a field
    // read at the same time must see one or the other, never freed bytes.
    const std::map<int, Value> model = fill(3000);
    auto box = open();
    box->prebuildValues();
    int mismatches = 0;
    const EagerBox::Values values = box->values();
    auto expected = model.begin();
    for (auto record = values.begin(); record != values.end(); ++record, ++expected) {
        const ValueMap &map = expected->second.as<ValueMap>();
        for (const char *name : { "reactions", "text", "id" }) {
            if (record.field(name) != std::optional<Value>(*map.find(name)))
                ++mismatches;
        }
    }
    box->waitForPrebuiltValues();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(expected, model.end());
}

TEST_F(LazyValues, AWarmUpBuildsEveryValueAsTheFirstReadWould)
{
    std::map<int, Value> model;
    const std::vector<FramePtr> frames = pendingFrames(2000, model);
    ASSERT_EQ(frames.size(), model.size());
    for (const FramePtr &frame : frames)
        ASSERT_FALSE(frame->valueBuilt());
    ValueWarmUp warmUp(frames);
    warmUp.wait();
    EXPECT_TRUE(warmUp.finished());
    auto it = model.begin();
    for (const FramePtr &frame : frames) {
        EXPECT_TRUE(frame->valueBuilt()) << frame->key.toString();
        EXPECT_EQ(frame->key, Key(it->first));
        EXPECT_EQ(frame->value(), it->second) << frame->key.toString();
        ++it;
    }
}

TEST_F(LazyValues, AStoppedWarmUpLeavesTheRestToTheirFirstRead)
{
    std::map<int, Value> model;
    const std::vector<FramePtr> frames = pendingFrames(6000, model);
    // Gone at once: it must stop after the value in hand, not build them all.
    {
        ValueWarmUp warmUp(frames);
    }
    std::size_t unbuilt = 0;
    for (const FramePtr &frame : frames)
        unbuilt += frame->valueBuilt() ? 0 : 1;
    EXPECT_GT(unbuilt, 0u);
    auto it = model.begin();
    for (const FramePtr &frame : frames)
        EXPECT_EQ(frame->value(), (it++)->second) << frame->key.toString();
}

TEST_F(LazyValues, WritesDeletesAndCompactionGoOnWhileTheBoxWarmsUp)
{
    std::map<int, Value> model = fill(4000);
    auto box = open();
    box->prebuildValues();
    box->prebuildValues(); // one warm-up at a time
    // All of it on the owner's thread while the values are being built:
    // deleting every third key compacts the file (the default strategy).
    std::vector<Key> gone;
    for (int id = 3; id <= 4000; id += 3) {
        gone.push_back(id);
        model.erase(id);
    }
    box->deleteAll(gone);
    EXPECT_EQ(box->deletedEntries(), 0) << "compacted";
    for (int id = 1; id <= 4000; id += 7) {
        model[id] = messageRecord(id, "overwritten");
        box->put(id, model[id]);
    }
    model[5000] = "new";
    box->put(5000, model[5000]);
    // Read while the warm-up may still run, and again once it is done.
    expectHolds(*box, model);
    box->waitForPrebuiltValues();
    expectHolds(*box, model);
    box->prebuildValues(); // every value is built: nothing to start
    box->close();
    expectHolds(*open(), model);
}

TEST_F(LazyValues, ClosingABoxThatWarmsUpStopsTheWarmUp)
{
    const std::map<int, Value> model = fill(6000);
    {
        auto box = open();
        box->prebuildValues();
        box->close();
        box->waitForPrebuiltValues(); // none left to wait for
        EXPECT_THROW(box->prebuildValues(), QeltError);
    }
    {
        // Left open while it warms up, and gone with its engine.
        QeltEngine other;
        other.init(dir.path());
        auto box = other.openBox("messages", dbtest::cipher());
        box->prebuildValues();
        EXPECT_EQ(box->get(1), model.at(1));
    }
    auto box = open();
    box->prebuildValues();
    expectHolds(*box, model);
}

} // namespace
