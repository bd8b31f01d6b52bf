#include "db/box_index.h"
#include "db/db_test_util.h"
#include "db/file_backend_manager.h"
#include "db/frame_file_parser.h"
#include "db/qelt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using dbtest::readFile;
using dbtest::writeFile;

namespace {

struct KeyOrder
{
    bool operator()(const Key &a, const Key &b) const { return compareKeys(a, b) < 0; }
};
using Content = std::map<Key, Value, KeyOrder>;

// Damage is an expected input: every open of a damaged box either recovers
// the frames before the damage or fails with one of the engine's own errors.
class CrashSafety : public ::testing::Test
{
protected:
    CrashSafety() { engine.init(dir.path()); }

    fs::path boxFile() const { return dir.file("messages.qelt"); }

    // Opens quietly (recovery prints a line), returning every key → value.
    Content openAndRead()
    {
        ::testing::internal::CaptureStdout();
        Content content;
        try {
            auto box = engine.openBox("messages", dbtest::cipher());
            for (const Key &key : box->keys())
                content[key] = box->get(key);
            box->close();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        ::testing::internal::GetCapturedStdout();
        return content;
    }

    void removeSideFiles()
    {
        for (const fs::path &copy : FileBackendManager::recoveredCopies(boxFile()))
            fs::remove(copy);
    }

    dbtest::TempDir dir;
    QeltEngine engine;
};

Value record(int i, int version)
{
    return ValueMap { { "id", i },
        { "text", std::string(static_cast<std::size_t>(10 + i % 40), 'a' + i % 26) },
        { "version", version } };
}

TEST_F(CrashSafety, TruncatedAtEveryByteOfTheLastFrames)
{
    // A put, or a delete when there is no value.
    struct Write
    {
        Key key;
        std::optional<Value> value;
    };
    std::vector<Write> writes;
    for (int i = 0; i < 30; ++i) {
        if (i % 5 == 4)
            writes.push_back({ i - 2, std::nullopt });
        else
            writes.push_back({ i, record(i, i) });
    }
    writes.push_back({ "draft", record(30, 30) });
    // The file is cut at every byte of the last frames: one of each kind,
    // as short as the kind allows (every cut inside one field of a frame
    // takes the same path, so longer values would only repeat cuts); the
    // full sweep cuts the records and deletes before them too.
    const std::size_t firstCut = writes.size() - (dbtest::fullSweep ? 5 : 0);
    writes.push_back({ 3, Value(31) }); // int key, a value of one cipher block
    writes.push_back({ "draft", Value(std::string(20, 'd')) }); // text key, a value of two blocks
    writes.push_back({ 8, std::nullopt }); // deleted int key
    writes.push_back({ "draft", std::nullopt }); // deleted text key

    std::vector<std::int64_t> frameEnds;
    {
        auto box = engine.openBox("messages", dbtest::cipher());
        for (const Write &write : writes) {
            if (write.value)
                box->put(write.key, *write.value);
            else
                box->deleteKey(write.key);
            frameEnds.push_back(static_cast<std::int64_t>(fs::file_size(boxFile())));
            ASSERT_TRUE(frameEnds.size() == 1 || frameEnds.back() > frameEnds[frameEnds.size() - 2])
                << "every write is a frame";
        }
        box->close();
    }
    const auto full = readFile(boxFile());
    ASSERT_EQ(frameEnds.back(), static_cast<std::int64_t>(full.size()));

    // What the box holds after the first n frames, replayed independently.
    const auto expectedAfter = [&](std::size_t n) {
        Content content;
        for (std::size_t f = 0; f < n; ++f) {
            if (writes[f].value)
                content[writes[f].key] = *writes[f].value;
            else
                content.erase(writes[f].key);
        }
        return content;
    };

    for (auto cut = frameEnds[firstCut - 1]; cut < static_cast<std::int64_t>(full.size()); ++cut) {
        writeFile(boxFile(), std::vector<std::uint8_t>(full.begin(), full.begin() + cut));
        const std::size_t whole = static_cast<std::size_t>(
            std::upper_bound(frameEnds.begin(), frameEnds.end(), cut) - frameEnds.begin());
        ASSERT_EQ(openAndRead(), expectedAfter(whole)) << "cut at " << cut;
        const std::int64_t goodEnd = whole == 0 ? 0 : frameEnds[whole - 1];
        ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(boxFile())), goodEnd) << "cut at " << cut;
        if (goodEnd != cut) {
            // The cut-off bytes were kept aside before the file was truncated.
            const auto kept = readFile(dir.file("messages.qelt.recovered"));
            ASSERT_EQ(kept, std::vector<std::uint8_t>(full.begin() + goodEnd, full.begin() + cut));
        }
        removeSideFiles();
    }

    // The next batch after a recovery lands where the good data ends.
    writeFile(boxFile(), std::vector<std::uint8_t>(full.begin(), full.end() - 3));
    ::testing::internal::CaptureStdout();
    auto box = engine.openBox("messages", dbtest::cipher());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Recovering corrupted box.\n");
    box->put(1000, "after recovery");
    box->close();
    auto expected = expectedAfter(frameEnds.size() - 1);
    expected[1000] = Value("after recovery");
    EXPECT_EQ(openAndRead(), expected);
}

TEST_F(CrashSafety, LargeFileIsCutAtTheDamagedFrameWhereverItLies)
{
    // The open reads the file a piece at a time: frames cross the borders of
    // the pieces, and one frame is larger than a piece.
    const std::size_t piece = FrameFileParser::chunkSize;
    const int bigFrame = 150;
    std::vector<Value> values;
    std::vector<std::int64_t> frameEnds;
    {
        auto box = engine.openBox("messages", dbtest::cipher());
        for (int i = 0; i < 400; ++i) {
            const std::size_t size
                = i == bigFrame ? piece + piece / 2 : 2000 + static_cast<std::size_t>(i) * 7;
            values.push_back(ValueMap { { "id", i }, { "text", std::string(size, 'a' + i % 26) } });
            box->put(i, values.back());
            frameEnds.push_back(static_cast<std::int64_t>(fs::file_size(boxFile())));
        }
        box->close();
    }
    const auto full = readFile(boxFile());
    ASSERT_GT(full.size(), 3 * piece);
    const auto frameHolding = [&](std::int64_t offset) {
        return static_cast<std::size_t>(
            std::upper_bound(frameEnds.begin(), frameEnds.end(), offset) - frameEnds.begin());
    };
    const auto bigStart = frameEnds[bigFrame - 1];

    struct Damage
    {
        const char *where;
        std::int64_t offset;
        bool cut; // the file ends there instead of a byte being changed
    };
    const auto p = static_cast<std::int64_t>(piece);
    const std::vector<Damage> cases = {
        { "first frame", 2, false },
        { "frame across the first border", p - 1, false },
        { "just after the first border", p + 5, false },
        { "length of the large frame", bigStart + 1, false },
        { "inside the large frame", bigStart + p, false },
        { "last frame", frameEnds.back() - 3, false },
        { "file ends inside the large frame", bigStart + p / 2, true },
        { "file ends across a border", 3 * p + 2, true },
    };
    for (const Damage &damage : cases) {
        auto bytes = full;
        if (damage.cut)
            bytes.resize(static_cast<std::size_t>(damage.offset));
        else
            bytes[static_cast<std::size_t>(damage.offset)] ^= 0x5A;
        writeFile(boxFile(), bytes);

        const std::size_t good = frameHolding(damage.offset);
        const std::int64_t goodEnd = good == 0 ? 0 : frameEnds[good - 1];
        Content expected;
        for (std::size_t i = 0; i < good; ++i)
            expected[static_cast<std::int64_t>(i)] = values[i];
        ASSERT_EQ(openAndRead(), expected) << damage.where;
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(boxFile())), goodEnd) << damage.where;
        EXPECT_EQ(readFile(dir.file("messages.qelt.recovered")),
            std::vector<std::uint8_t>(bytes.begin() + goodEnd, bytes.end()))
            << damage.where;
        removeSideFiles();
    }
}

TEST_F(CrashSafety, RandomDamageNeverCrashesTheOpen)
{
    std::map<std::int64_t, std::vector<Value>> written;
    {
        auto box = engine.openBox("messages", dbtest::cipher());
        for (int i = 0; i < 60; ++i) {
            const Value v = record(i, i);
            box->put(i % 25, v);
            written[i % 25].push_back(v);
        }
        box->close();
    }
    const auto full = readFile(boxFile());
    std::mt19937 random(12345);
    int recovered = 0;
    // Each round's open ends at its first damaged frame, whatever lies after:
    // a hundred rounds reach nearly every frame, and every field of one.
    const int rounds = dbtest::fullSweep ? 300 : 100;
    for (int round = 0; round < rounds; ++round) {
        auto damaged = full;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        writeFile(boxFile(), damaged);
        try {
            const auto content = openAndRead();
            // Whatever opened was written once: the checksums keep damage out.
            for (const auto &[key, value] : content) {
                const auto &versions = written[key.intValue()];
                ASSERT_NE(std::find(versions.begin(), versions.end(), value), versions.end())
                    << "round " << round;
            }
            ++recovered;
        } catch (const QeltError &) {
        } catch (const RangeError &e) {
            EXPECT_STREQ(e.what(), "Not enough bytes available.");
        } catch (const ArgumentError &e) {
            EXPECT_STREQ(e.what(), "Invalid or corrupted pad block");
        } catch (const FormatError &) { }
        removeSideFiles();
    }
    EXPECT_GT(recovered, rounds * 4 / 5);
}

} // namespace
