// The open decodes a large file on several threads: whatever the damage, it
// must put in the index what the one-thread open puts there and stop where
// that stops.
#include "db/box_index.h"
#include "db/crc32.h"
#include "db/db_test_util.h"
#include "db/file_handle.h"
#include "db/frame_file_parser.h"
#include "db/qelt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace fs = std::filesystem;
using dbtest::readFile;
using dbtest::writeFile;

namespace {

class ThreadedOpen : public ::testing::Test
{
protected:
    ThreadedOpen() { engine.init(dir.path()); }

    fs::path boxFile() const { return dir.file("messages.qelt"); }

    dbtest::TempDir dir;
    QeltEngine engine;
};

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

TEST_F(ThreadedOpen, FindsWhatTheStreamingOpenFinds)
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
    // The slice opens each damage on one thread count, in turn.
    const auto threadCounts = [](std::size_t n) {
        return dbtest::fullSweep ? std::vector<unsigned> { 2, 3, 4 }
                                 : std::vector<unsigned> { 2 + static_cast<unsigned>(n % 3) };
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Damage &damage = cases[n];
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
        for (const unsigned threads : threadCounts(n))
            EXPECT_EQ(parseWith(boxFile(), engine, threads), streamed) << damage.where << ", " << threads;
    }
}

} // namespace
