// Writes the seed corpus of the frame reader's fuzz target: real box files
// and real value encodings, each behind the fuzz target's mode byte.
#include "db/box_cipher.h"
#include "db/db_test_util.h"
#include "db/frame.h"
#include "db/frame_writer.h"
#include "db/qelt_engine.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// Writes one seed as the mode byte followed by the bytes. The fuzz target takes that first byte
// modulo 4 to choose its reader, so the mode passed here must match the kind of data. A file of
// the same name is replaced.
void save(const std::filesystem::path &dir, const std::string &name, std::uint8_t mode,
    std::span<const std::uint8_t> bytes)
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus <directory>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    QeltEngine registry;
    BoxCipher cipher(std::vector<std::uint8_t>(32, 7)); // the fuzz target's key

    const std::vector<Value> values = {
        Value(),
        Value(42),
        Value(-1.25),
        Value(true),
        Value("héllo"),
        Value(ByteList { 0, 255 }),
        Value(IntList { 1, 2 }),
        Value(DoubleList { 0.5 }),
        Value(BoolList { true, false }),
        Value(StringList { "a", "bc" }),
        Value(Value::List { 1, Value(), "x" }),
        Value(ValueMap {
            { "id", 7 }, { "text", "message text" }, { "reactions", ValueMap { { "👍", IntList { 3 } } } } }),
        Value(QeltList("other", { 1, "k" })),
        Value(DateTime { -1, true }),
        Value(LocalDateTime { 1700000000000000 }),
        Value(BigInt::parse("-123456789012345678901234567890")),
    };

    // Collects the frames of the whole loop, while the writers inside the loop start empty for
    // each value and yield one seed apiece.
    FrameWriter file(registry);
    int n = 0;
    for (const Value &value : values) {
        FrameWriter plain(registry);
        plain.writeValue(value);
        save(dir, "value-" + std::to_string(n), 2, plain.toBytes());

        FrameWriter one(registry);
        // Alternates the key type so that the seeds hold both: value 0 gets the text key "key0",
        // value 1 the integer key 1.
        const Key key = n % 2 ? Key(n) : Key("key" + std::to_string(n));
        one.writeEncryptedFrame(Frame(key, value), cipher);
        const auto bytes = one.toBytes();
        // Drops the 4-byte length in front and the 4-byte CRC at the end, because the target adds
        // its own around the body. A frame of 60 bytes leaves 52.
        save(dir, "frame-" + std::to_string(n), 1, bytes.subspan(4, bytes.size() - 8));

        file.writeEncryptedFrame(Frame(key, value), cipher);
        // Every fourth value is followed by a deletion of its own key, so the box file also holds
        // deleted frames: n = 3, 7, 11 and 15 of the 16 values.
        if (n % 4 == 3)
            file.writeEncryptedFrame(Frame::deletedFrame(key), cipher);
        ++n;
    }
    save(dir, "box-file", 0, file.toBytes());

    // Records of the shape of the one the record mode puts before them.
    const std::vector<Value> records = {
        dbtest::messageRecord(77, "héllo wörld, a longer text than sixteen bytes"),
        dbtest::messageRecord(3, "текст 👍"),
        dbtest::messageRecord(8, ""),
    };
    // Numbering starts again; the "record-" prefix keeps these names apart from the earlier seeds.
    n = 0;
    for (const Value &record : records) {
        FrameWriter plain(registry);
        plain.writeValue(record);
        save(dir, "record-" + std::to_string(n++), 3, plain.toBytes());
    }
    return 0;
}
