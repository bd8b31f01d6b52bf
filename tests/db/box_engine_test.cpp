/*
 * Runs the storage engine on a temporary directory and checks it both through the box interface
 * and through the bytes and files left on disk. The fixture points one engine at that directory,
 * and tests open boxes by name through it. An open name gives back the box already held, so a test
 * that wants to see what was really stored closes the box before opening it again. Some tests go
 * below the engine, parsing the file with the frame reader or driving a backend and index
 * directly, to check offsets and frame order that the box interface does not show.
 */
#include "db/box_index.h"
#include "db/crc32.h"
#include "db/db_test_util.h"
#include "db/file_backend_manager.h"
#include "db/file_storage_backend.h"
#include "db/frame_file_parser.h"
#include "db/frame_reader.h"
#include "db/qelt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;
using dbtest::readFile;
using dbtest::writeFile;

namespace {

// Includes an empty map and a null value on purpose, so that comparing a reread message also
// checks that these survive storage.
ValueMap message(int id, const std::string &text)
{
    return ValueMap { { "id", id }, { "text", text }, { "is_read", 0 }, { "reactions", ValueMap {} },
        { "file_url", Value() } };
}

class Engine : public ::testing::Test
{
protected:
    Engine() { engine.init(dir.path()); }

    // The key seed selects the key; opening an existing file with a different seed is how the
    // tests present a wrong key.
    std::shared_ptr<EagerBox> open(const std::string &name = "messages", std::uint8_t keySeed = 1)
    {
        return engine.openBox(name, dbtest::cipher(keySeed));
    }

    // The engine lowers box names before making file names, and this helper does not, so pass the
    // name in lower case.
    fs::path boxFile(const std::string &name = "messages") const { return dir.file(name + ".qelt"); }

    // Output printed to standard output while running f.
    template <class F> std::string printed(F &&f)
    {
        ::testing::internal::CaptureStdout();
        // The capture has to end on a throw as well: Google Test allows one capture of standard
        // output at a time, and one left running would break the next.
        try {
            f();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    // Declared before the engine, so it is destroyed after it: the directory outlives an engine
    // that may still hold open boxes in it.
    dbtest::TempDir dir;
    QeltEngine engine;
};

TEST_F(Engine, PutGetDeleteAndReopen)
{
    auto box = open();
    EXPECT_TRUE(box->get(1).isNull()); // never written
    box->put(2, message(2, "second"));
    box->put(1, message(1, "first"));
    box->put("draft", "text key");
    EXPECT_EQ(box->get(1), Value(message(1, "first")));
    EXPECT_EQ(box->length(), 3u);
    EXPECT_EQ(box->keys(), (std::vector<Key> { 1, 2, "draft" }));

    // Taken while the box has three entries and read only after putAll, so seeing five values
    // proves that it is a live view and not a copy. Integer keys sort before text keys, which puts
    // key 3 at index 2.
    auto values = box->values();
    box->putAll({ { 3, message(3, "third") }, { 4, message(4, "fourth") } });
    std::vector<Value> seen(values.begin(), values.end()); // the view follows later writes
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2], Value(message(3, "third")));

    box->deleteKey(2);
    EXPECT_TRUE(box->get(2).isNull());
    const auto sizeBefore = fs::file_size(boxFile());
    box->deleteKey(2); // absent: nothing written
    box->deleteAll({ 77, 78 });
    EXPECT_EQ(fs::file_size(boxFile()), sizeBefore);

    box->close();
    EXPECT_FALSE(fs::exists(dir.file("messages.lock")));
    auto again = open();
    // The closed box is still held here, so a new box cannot happen to reuse its address and make
    // this comparison meaningless.
    EXPECT_NE(again, box);
    EXPECT_EQ(again->keys(), (std::vector<Key> { 1, 3, 4, "draft" }));
    EXPECT_EQ(again->get(4), Value(message(4, "fourth")));
    EXPECT_EQ(again->get("draft"), Value("text key"));
    EXPECT_EQ(again->deletedEntries(), 1); // the frame the deletion superseded
}

TEST_F(Engine, ClosedBoxRefusesOperations)
{
    auto box = open();
    box->put(1, 1);
    box->close();
    box->close(); // again: nothing happens
    const auto expectClosed = [](auto &&f) {
        try {
            f();
            ADD_FAILURE() << "operation on a closed box";
        } catch (const QeltError &e) {
            EXPECT_EQ(e.message(), "Box has already been closed.");
        }
    };
    expectClosed([&] { box->get(1); });
    expectClosed([&] { box->put(1, 2); });
    expectClosed([&] { box->length(); });
    expectClosed([&] { box->values(); });
    expectClosed([&] { box->compact(); });
    expectClosed([&] { box->clear(); });
    // The path stays readable after the close, unlike the operations above.
    EXPECT_EQ(box->path(), boxFile());
    try {
        // Closing also takes the name out of the engine, so the lookup fails just as it does for a
        // box that was never opened.
        engine.box("messages");
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "Box not found. Did you forget to call Qelt.openBox()?");
    }
}

TEST_F(Engine, ABoxOnlyTheEngineHoldsClosesAndDeletesThroughAPlainReference)
{
    // The engine's reference is the only one: the close and the delete run
    // on a box that unregistering itself would otherwise free under them.
    {
        // The shared pointer returned by open is gone at the end of this statement. The plain
        // reference is good only while the engine keeps the box, so nothing may use it once close
        // has returned.
        EagerBox &box = *open("kept");
        box.put(1, message(1, "one"));
        box.close();
    }
    EXPECT_FALSE(engine.isBoxOpen("kept"));
    auto again = open("kept");
    EXPECT_EQ(again->get(1), Value(message(1, "one")));
    // Gives up the test's own reference, so that the engine is again the only holder when the
    // delete runs.
    again.reset();

    {
        EagerBox &box = *engine.box("kept");
        box.deleteFromDisk();
    }
    EXPECT_FALSE(engine.isBoxOpen("kept"));
    EXPECT_FALSE(fs::exists(boxFile("kept")));
}

TEST_F(Engine, NamesAreCaseInsensitiveAndOpensShareOneBox)
{
    auto a = open("Messages");
    auto b = open("messages");
    EXPECT_EQ(a, b);
    EXPECT_EQ(engine.box("MESSAGES"), a);
    EXPECT_TRUE(engine.isBoxOpen("mEssages"));
    EXPECT_EQ(a->name(), "messages");
    EXPECT_EQ(a->path(), boxFile());
}

TEST_F(Engine, OpenWithoutHomeDirectoryFails)
{
    QeltEngine bare;
    try {
        bare.openBox("messages", dbtest::cipher());
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "You need to initialize Qelt or provide a path to store the box.");
    }
    // With no directory set, deleting fails with a different error type than opening does.
    EXPECT_THROW(bare.deleteBoxFiles("messages"), ArgumentError);
}

TEST_F(Engine, OpenCreatesMissingDirectories)
{
    QeltEngine nested;
    nested.init(dir.path() / "a" / "b");
    auto box = nested.openBox("messages", dbtest::cipher());
    box->put(1, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "a" / "b" / "messages.qelt"));
}

TEST_F(Engine, KeysOutsideTheFormatFailBeforeAnythingIsWritten)
{
    auto box = open();
    box->put(1, "one");
    const auto before = readFile(boxFile());
    // Integer keys must fit in 32 unsigned bits and text keys in 255 bytes; these three lie one
    // step outside those limits.
    for (const Key &key : { Key(-1), Key(4294967296LL), Key(std::string(256, 'k')) }) {
        EXPECT_THROW(box->put(key, 1), QeltError) << key.toString();
        // The valid pair comes first. Key 2 must still be missing afterwards, so the whole batch
        // has to be checked before its first entry is taken.
        EXPECT_THROW(box->putAll({ { 2, 2 }, { key, 1 } }), QeltError) << key.toString();
    }
    EXPECT_EQ(readFile(boxFile()), before);
    EXPECT_EQ(box->keys(), (std::vector<Key> { 1 }));
    // The largest integer and the longest text that are allowed.
    box->put(4294967295LL, "max");
    box->put(std::string(255, 'k'), "longest");
    EXPECT_EQ(box->length(), 3u);
}

// The bad value is invalid UTF-8: 0xC3 calls for a continuation byte and 0x28 is not one. The
// batch both replaces key 1 and adds key 2, so undoing it has to restore an old value as well as
// remove a new key.
TEST_F(Engine, FailedBatchLeavesMemoryAndFileAsBefore)
{
    auto box = open();
    box->put(1, "one");
    const auto before = readFile(boxFile());
    // The second value cannot be encoded, so the batch's write fails after the index took it.
    EXPECT_THROW(box->putAll({ { 1, "uno" }, { 2, std::string("\xC3\x28") } }), QeltError);
    EXPECT_EQ(box->get(1), Value("one"));
    EXPECT_FALSE(box->containsKey(2));
    EXPECT_EQ(readFile(boxFile()), before);
    box->put(3, "three"); // the box goes on
    box->close();
    EXPECT_EQ(open()->keys(), (std::vector<Key> { 1, 3 }));
}

// Compaction starts on its own when more than 60 entries are superseded and they exceed 0.15 of
// the live keys. With 100 keys the ratio is passed early, at 16, so here the count decides.
TEST_F(Engine, CompactionThreshold)
{
    auto box = open();
    std::vector<std::pair<Key, Value>> initial;
    for (int k = 0; k < 100; ++k)
        initial.emplace_back(k, message(k, "initial"));
    box->putAll(initial);
    for (int i = 1; i <= 60; ++i)
        box->put(7, message(7, "overwrite " + std::to_string(i)));
    EXPECT_EQ(box->deletedEntries(), 60); // 60 is not above the threshold
    // Measured just before the write that triggers the compaction: the file must end up smaller
    // even though that write added a frame.
    const auto bigger = fs::file_size(boxFile());

    box->put(7, message(7, "overwrite 61")); // 61 > 60 and 61/100 > 0.15
    EXPECT_EQ(box->deletedEntries(), 0);
    EXPECT_LT(fs::file_size(boxFile()), bigger);
    EXPECT_FALSE(fs::exists(dir.file("messages.qeltc")));

    // One frame per key, contiguous from 0, in key order here since keys were written in order.
    const auto bytes = readFile(boxFile());
    // Parses the file into a new index, independently of the open box. A result of -1 goes with a
    // file read to its end without damage, and 100 keys with nothing superseded mean that no stale
    // frame was copied.
    BoxCipher c = dbtest::cipher();
    BoxIndex index;
    EXPECT_EQ(FrameFileParser::parseFrames(bytes, index, engine, c), -1);
    EXPECT_EQ(index.length(), 100u);
    EXPECT_EQ(index.deletedEntries(), 0);
    EXPECT_EQ(index.get(7)->value(), Value(message(7, "overwrite 61")));

    // The box keeps working at the new offsets, and a later compaction finds its frames.
    for (int i = 0; i < 70; ++i)
        box->put(i, message(i, "second round"));
    EXPECT_EQ(box->deletedEntries(), 9); // compacted at the 61st, then 9 more
    box->close();
    auto again = open();
    EXPECT_EQ(again->length(), 100u);
    // Key 5 was rewritten before the second compaction and key 99 was never rewritten, so both
    // values are frames that a compaction had to copy intact.
    EXPECT_EQ(again->get(5), Value(message(5, "second round")));
    EXPECT_EQ(again->get(99), Value(message(99, "initial")));
}

TEST_F(Engine, CompactionWithNoKeysLeft)
{
    auto box = open();
    std::vector<std::pair<Key, Value>> all;
    for (int i = 0; i < 61; ++i)
        all.emplace_back(i, i);
    box->putAll(all);
    for (int i = 0; i < 60; ++i)
        box->deleteKey(i);
    // One key is left, so the ratio of 60 to 1 is far over its limit, but the count is not above
    // 60 and nothing is compacted yet.
    EXPECT_EQ(box->deletedEntries(), 60);
    box->deleteKey(60); // 61 with no key left
    EXPECT_EQ(box->deletedEntries(), 0);
    EXPECT_EQ(fs::file_size(boxFile()), 0u);
}

TEST_F(Engine, ExplicitCompactKeepsLiveFramesInFileOrder)
{
    auto box = open();
    box->put(5, "five");
    box->put(1, "one");
    box->put(5, "FIVE");
    box->put(3, "three");
    box->deleteKey(1);
    // Only two entries are superseded, far below the automatic threshold: an explicit call
    // compacts regardless.
    box->compact();
    EXPECT_EQ(box->deletedEntries(), 0);
    const auto bytes = readFile(boxFile());
    BoxCipher c = dbtest::cipher();
    FrameReader reader(bytes, engine);
    // Read straight from the file, because the box lists its keys sorted and would hide the frame
    // order. The surviving frame of key 5 is its second one, written before key 3.
    std::vector<Key> order;
    while (auto frame = reader.readFrame(c, static_cast<std::int64_t>(reader.offset())))
        order.push_back(frame->key);
    EXPECT_EQ(order, (std::vector<Key> { 5, 3 })); // the order of their old offsets
    EXPECT_EQ(reader.offset(), bytes.size());
    // This write must reach the compacted file at its new end; a handle or an offset kept from the
    // replaced file would lose it.
    box->put(9, "appended after the compaction");
    box->close();
    EXPECT_EQ(open()->keys(), (std::vector<Key> { 3, 5, 9 }));
}

TEST_F(Engine, ClearEmptiesBoxAndFile)
{
    auto box = open();
    for (int i = 0; i < 5; ++i)
        box->put(i, i);
    // The result is the number of entries removed.
    EXPECT_EQ(box->clear(), 5);
    EXPECT_EQ(fs::file_size(boxFile()), 0u);
    EXPECT_TRUE(box->isEmpty());
    // Has to land at the start of the emptied file, or the reopen below would not find it.
    box->put(1, "after");
    box->close();
    EXPECT_EQ(open()->keys(), (std::vector<Key> { 1 }));
}

TEST_F(Engine, InterruptedCompactionsAreSettledAtOpen)
{
    {
        auto box = open();
        box->put(1, "kept");
        box->close();
    }
    // Finished writing but not renaming: the copy becomes the box file.
    fs::rename(boxFile(), dir.file("messages.qeltc"));
    const std::string out = printed([&] { EXPECT_EQ(open()->get(1), Value("kept")); });
    EXPECT_EQ(out, "Restoring compacted file.\n");
    EXPECT_FALSE(fs::exists(dir.file("messages.qeltc")));
    // The open inside the lambda left the box registered. Without this close the next open would
    // return that box and never look at the stray copy.
    engine.box("messages")->close();

    // Did not finish writing: the box file is whole and the copy goes.
    writeFile(dir.file("messages.qeltc"), { 1, 2, 3 });
    // Nothing is printed this time: with the box file present the copy is simply dropped, whatever
    // it contains.
    EXPECT_EQ(printed([&] { EXPECT_EQ(open()->get(1), Value("kept")); }), "");
    EXPECT_FALSE(fs::exists(dir.file("messages.qeltc")));
}

TEST_F(Engine, WrongKeyKeepsTheOldContentAside)
{
    {
        auto box = open("messages", 1);
        box->put(1, "secret");
        box->close();
    }
    const auto original = readFile(boxFile());
    // Checksums are seeded from the key, so under another key the very first frame fails its
    // check. Recovery therefore cuts the file at 0 and sets all of its content aside.
    const std::string out = printed([&] {
        auto box = open("messages", 2);
        EXPECT_TRUE(box->isEmpty());
        box->close();
    });
    EXPECT_EQ(out, "Recovering corrupted box.\n");
    EXPECT_EQ(fs::file_size(boxFile()), 0u);
    EXPECT_EQ(readFile(dir.file("messages.qelt.recovered")), original);

    // The right key can be tried again on the copy; a second recovery never replaces the first copy.
    writeFile(boxFile(), original);
    printed([&] { open("messages", 3)->close(); });
    EXPECT_EQ(readFile(dir.file("messages.qelt.recovered.1")), original);
    // Overwriting has to be allowed because the recovery above left an empty box file behind.
    fs::copy_file(dir.file("messages.qelt.recovered"), boxFile(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(open("messages", 1)->get(1), Value("secret"));
}

// A checksum mismatch leads to recovery, but a frame that passes its checksum and still cannot be
// understood makes the open fail instead. Truncating there could discard data that was written
// intact.
TEST_F(Engine, UnreadableFrameWithMatchingCrcEndsTheOpen)
{
    {
        auto box = open();
        box->put(1, "one");
        box->close();
    }
    auto bytes = readFile(boxFile());
    // A frame whose checksum matches but whose key type is unknown.
    std::vector<std::uint8_t> frame { 13, 0, 0, 0, 7, 0, 0, 0, 0 };
    // The checksum covers the 9 bytes before it, length field included, and starts from the key
    // check value. Its own 4 bytes bring the frame to the 13 that the length field states.
    const std::uint32_t crc = crc32(frame.data(), frame.size(), dbtest::cipher().keyCheckValue());
    frame.resize(13);
    std::memcpy(frame.data() + 9, &crc, 4);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    writeFile(boxFile(), bytes);
    try {
        open();
        ADD_FAILURE() << "opened";
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "Unsupported key type. Frame might be corrupted.");
    }
    EXPECT_FALSE(engine.isBoxOpen("messages"));
    EXPECT_EQ(readFile(boxFile()), bytes); // unchanged
    EXPECT_FALSE(fs::exists(dir.file("messages.lock"))); // the half-open box was closed
}

TEST_F(Engine, DeletingTheBoxRemovesEveryFile)
{
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Open: the box file, lock, a stray compaction copy and recovered copies all go.
    auto box = open();
    box->put(1, "x");
    writeFile(dir.file("messages.qeltc"), { 1 });
    writeFile(dir.file("messages.qelt.recovered"), { 2 });
    writeFile(dir.file("messages.qelt.recovered.4"), { 3 });
    writeFile(dir.file("messages.qelt.recovered.notes"), { 4 }); // not ours
    writeFile(dir.file("other.qelt"), {});
    engine.deleteBoxFiles("Messages");
    // The test still holds a reference, so the deletion must close the box itself and cannot rely
    // on it being freed.
    EXPECT_FALSE(box->isOpen());
    // Copies with a numeric suffix are removed, but the one ending in a word stays, as does the
    // other box's file.
    EXPECT_EQ(files(), (std::vector<std::string> { "messages.qelt.recovered.notes", "other.qelt" }));
    try {
        engine.box("messages");
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "Box not found. Did you forget to call Qelt.openBox()?");
    }
    EXPECT_TRUE(open()->isEmpty()); // a new open starts empty
    engine.box("messages")->close();

    // Closed: the same files.
    writeFile(dir.file("messages.qeltc"), { 1 });
    // Closing removes the lock, so it is put back by hand to stand for one left behind.
    writeFile(dir.file("messages.lock"), {});
    writeFile(dir.file("messages.qelt.recovered"), { 2 });
    engine.deleteBoxFiles("messages");
    EXPECT_EQ(files(), (std::vector<std::string> { "messages.qelt.recovered.notes", "other.qelt" }));
    EXPECT_NO_THROW(engine.deleteBoxFiles("messages")); // nothing left: still fine
}

TEST_F(Engine, CompactionKeepsFramesAPendingBatchWouldRestore)
{
    // A batch whose write is still pending when a compaction runs, then fails:
    // the value it replaced must survive in the compacted file.
    FileBackendManager manager;
    auto backend = manager.open("box", dir.path(), true, dbtest::cipher());
    BoxIndex index;
    backend->initialize(engine, index);
    const auto a = std::make_shared<Frame>(1, "A");
    const auto other = std::make_shared<Frame>(2, "other");
    // A write goes in three steps: the index takes the frames, the backend appends them, and
    // commit then makes them final. Cancelling in place of the commit brings back what the index
    // held before.
    ASSERT_TRUE(index.beginTransaction({ a, other }));
    backend->appendFrames({ a, other });
    index.commit();
    ASSERT_TRUE(index.beginTransaction({ std::make_shared<Frame>(2, "garbage maker") }));
    backend->appendFrames({ std::make_shared<Frame>(2, "garbage maker") });
    index.commit();

    ASSERT_TRUE(index.beginTransaction({ std::make_shared<Frame>(1, "B") })); // not yet on disk
    // At this moment the index shows B for key 1, yet only A is in the file. The frames to keep
    // must include A, or the cancel below would restore an entry whose bytes are gone.
    backend->compactFile(index.framesToKeep());
    index.cancelTransaction(); // its write failed
    EXPECT_EQ(index.get(1)->value(), Value("A"));

    // A's new offset points at A in the new file.
    const auto bytes = readFile(backend->path());
    FrameReader reader(bytes, engine);
    // Jumps to the offset that the index now holds, so the read succeeds only if compaction
    // updated the restored frame too.
    reader.skip(static_cast<std::size_t>(index.get(1)->offset));
    BoxCipher c = dbtest::cipher();
    EXPECT_EQ(reader.readFrame(c, 0)->value(), Value("A"));
    // This backend was opened without the engine, so the test has to close it itself.
    backend->closeHandles();
}

TEST_F(Engine, DocumentsDirectoryFollowsTheEnvironment)
{
    const char *old = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. Later
    // the pointer is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1);
    // An EXPECT rather than an ASSERT, so that the environment is restored below even when this
    // fails.
    EXPECT_EQ(documentsDirectory(), dir.path());
    if (old)
        ::setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DOCUMENTS_DIR");
}

TEST_F(Engine, QeltListsResolveThroughTheEngine)
{
    // The list can be made before its box is open: the box is looked up only when the list is
    // used, and that is where the error appears.
    QeltList list("other", { 1, 2 }, &engine);
    try {
        list.delegate();
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "To use this list, you have to open the box \"other\" first.");
    }
    auto other = open("other");
    // The same list works once the box is open, so the earlier failure does not stick.
    EXPECT_EQ(list.length(), 0u); // keys without values are skipped
    other->put(1, "not a box object");
    // Key 1 now has a value, but a plain string cannot be an element of such a list, so resolving
    // it throws instead of skipping it like a missing key.
    QeltList fresh("other", { 1 }, &engine);
    EXPECT_THROW(fresh.delegate(), QeltError);
}

} // namespace
