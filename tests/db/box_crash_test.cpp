#include "db/box_index.h"
#include "db/crc32.h"
#include "db/db_test_util.h"
#include "db/file_backend_manager.h"
#include "db/file_handle.h"
#include "db/frame_file_parser.h"
#include "db/qelt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include <fcntl.h>

namespace fs = std::filesystem;
using dbtest::readFile;
using dbtest::writeFile;

namespace {

// Damage is an expected input: every open of a damaged box either recovers
// the frames before the damage or fails with one of the engine's own errors.
class CrashSafety : public ::testing::Test
{
protected:
    CrashSafety() { engine.init(dir.path()); }

    fs::path boxFile() const { return dir.file("messages.qelt"); }

    // Opens quietly (recovery prints a line), returning every key → value.
    std::map<std::int64_t, Value> openAndRead()
    {
        ::testing::internal::CaptureStdout();
        std::map<std::int64_t, Value> content;
        try {
            auto box = engine.openBox("messages", dbtest::cipher());
            for (const Key &key : box->keys())
                content[key.intValue()] = box->get(key);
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
    std::vector<std::int64_t> frameEnds;
    {
        auto box = engine.openBox("messages", dbtest::cipher());
        for (int i = 0; i < 40; ++i) {
            if (i % 5 == 4)
                box->deleteKey(i - 2);
            else
                box->put(i % 30, record(i, i));
            frameEnds.push_back(static_cast<std::int64_t>(fs::file_size(boxFile())));
        }
        box->close();
    }
    const auto full = readFile(boxFile());
    ASSERT_EQ(frameEnds.back(), static_cast<std::int64_t>(full.size()));

    // What the box holds after the first n frames, replayed independently.
    const auto expectedAfter = [&](std::size_t n) {
        std::map<std::int64_t, Value> content;
        for (std::size_t f = 0; f < n; ++f) {
            const int i = static_cast<int>(f);
            if (i % 5 == 4)
                content.erase(i - 2);
            else
                content[i % 30] = record(i, i);
        }
        return content;
    };

    const std::int64_t from = frameEnds[frameEnds.size() - 5];
    for (auto cut = from; cut < static_cast<std::int64_t>(full.size()); ++cut) {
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
    auto content = openAndRead();
    EXPECT_EQ(content[1000], Value("after recovery"));
    EXPECT_EQ(content.size(), expectedAfter(frameEnds.size() - 1).size() + 1);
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
        std::map<std::int64_t, Value> expected;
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

// What the parse of a file put in an index, with the offset it stopped at,
// or the error it threw.
struct Parsed
{
    std::int64_t stop;
    std::vector<std::pair<std::int64_t, Value>> live;
    std::vector<std::int64_t> offsets;
    int deleted;
    std::string error;
    friend bool operator==(const Parsed &, const Parsed &) = default;
};

Parsed parseWith(const fs::path &file, QeltEngine &engine, unsigned threads)
{
    const detail::FileHandle handle(file, O_RDONLY);
    BoxIndex index;
    BoxCipher cipher = dbtest::cipher();
    Parsed parsed { -1, {}, {}, 0, {} };
    try {
        parsed.stop = FrameFileParser::parseFile(handle, index, engine, cipher, threads);
    } catch (const QeltError &e) {
        parsed.error = e.message();
    }
    for (const FramePtr &frame : index.frames()) {
        parsed.live.emplace_back(frame->key.intValue(), frame->value());
        parsed.offsets.push_back(frame->offset);
    }
    parsed.deleted = index.deletedEntries();
    return parsed;
}

TEST_F(CrashSafety, ThreadedOpenFindsWhatTheStreamingOpenFinds)
{
    // Several rounds of the threads: frames cross the borders of their
    // chunks, one frame is larger than a chunk, keys are written again and
    // deleted (the later frame must win however the threads split them).
    const std::size_t chunk = FrameFileParser::parallelChunkSize;
    std::vector<std::int64_t> frameEnds;
    {
        auto box = engine.openBox("messages", dbtest::cipher());
        // Too few replaced frames for a compaction, which would move them.
        for (int i = 0; i < 1500; ++i) {
            const std::size_t size
                = i == 700 ? chunk + chunk / 3 : 1500 + static_cast<std::size_t>(i % 97) * 41;
            if (i % 30 == 14)
                box->deleteKey(i - 7);
            else
                box->put(i % 30 == 29 ? i - 13 : i,
                    ValueMap { { "id", i }, { "text", std::string(size, 'a' + i % 26) } });
            frameEnds.push_back(static_cast<std::int64_t>(fs::file_size(boxFile())));
        }
        ASSERT_EQ(box->deletedEntries(), 100);
        box->close();
    }
    const auto full = readFile(boxFile());
    ASSERT_GT(full.size(), 3 * chunk);
    const auto c = static_cast<std::int64_t>(chunk);
    const auto size = static_cast<std::int64_t>(full.size());
    // Each chunk is read in pieces, its frames' bounds found piece by piece.
    const auto piece = static_cast<std::int64_t>(FrameFileParser::readPieceSize);
    const auto frameAfter
        = [&](std::int64_t offset) { return *std::upper_bound(frameEnds.begin(), frameEnds.end(), offset); };

    struct Damage
    {
        const char *where;
        std::int64_t offset; // -1: none
        bool cut;
        bool unreadable = false; // a frame whose CRC matches but whose reading throws goes in at offset
    };
    const std::vector<Damage> cases = {
        { "no damage", -1, false },
        { "first frame", 3, false },
        { "frame across the first border", c - 2, false },
        { "middle of the second chunk", c + c / 2, false },
        { "inside the large frame", frameEnds[699] + c / 2, false },
        { "length field after the large frame", frameEnds[700] + 1, false },
        { "last frame", size - 2, false },
        { "file ends inside the large frame", frameEnds[699] + 100, true },
        { "file ends inside a frame's length field", frameEnds[1000] + 2, true },
        { "file ends across a border", 2 * c + 7, true },
        { "length field of the first frame after a piece", frameAfter(piece), false },
        { "length field of the first frame after a piece of the second chunk", frameAfter(c + piece), false },
        { "file ends just after a piece", piece + 3, true },
        { "unreadable frame in the first chunk", frameEnds[10], false, true },
        { "unreadable frame in the third chunk", frameAfter(2 * c + c / 2), false, true },
        { "unreadable frame after the large frame", frameEnds[700], false, true },
    };
    // Its checksum matches, its key type is unknown.
    std::vector<std::uint8_t> unreadable { 13, 0, 0, 0, 7, 0, 0, 0, 0 };
    const std::uint32_t unreadableCrc
        = crc32(unreadable.data(), unreadable.size(), dbtest::cipher().keyCheckValue());
    unreadable.resize(13);
    std::memcpy(unreadable.data() + 9, &unreadableCrc, 4);
    for (const Damage &damage : cases) {
        auto bytes = full;
        if (damage.cut)
            bytes.resize(static_cast<std::size_t>(damage.offset));
        else if (damage.unreadable)
            bytes.insert(bytes.begin() + damage.offset, unreadable.begin(), unreadable.end());
        else if (damage.offset >= 0)
            bytes[static_cast<std::size_t>(damage.offset)] ^= 0x5A;
        writeFile(boxFile(), bytes);
        const Parsed streamed = parseWith(boxFile(), engine, 1);
        if (damage.unreadable)
            EXPECT_EQ(streamed.error, "Unsupported key type. Frame might be corrupted.") << damage.where;
        else if (damage.offset < 0)
            EXPECT_EQ(streamed.stop, -1);
        else
            EXPECT_LE(streamed.stop, damage.offset) << damage.where;
        for (const unsigned threads : { 2u, 3u, 4u })
            EXPECT_EQ(parseWith(boxFile(), engine, threads), streamed) << damage.where << ", " << threads;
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
    for (int round = 0; round < 300; ++round) {
        auto damaged = full;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        writeFile(boxFile(), damaged);
        try {
            const auto content = openAndRead();
            // Whatever opened was written once: the checksums keep damage out.
            for (const auto &[key, value] : content) {
                const auto &versions = written[key];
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
    EXPECT_GT(recovered, 250);
}

} // namespace
