// Fuzz target for the frame reader. The first byte picks what the rest is:
//   0: a whole box file, parsed as at open, then every value read;
//   1: the body of one frame (key and value region), given a matching CRC so
//      that the reader gets past the checksum;
//   2: the plaintext of a value (type byte and payload), read and, when it
//      reads, written again and read back, which must give the same value;
//   3: the plaintext of a record after a good record of a box, as an open
//      meets it: the open keeps it exactly when the reader reads it alone,
//      and the value built at its first read is the one the reader reads
//      (the seeds are records of the good one's shape, so the check that
//      compares a record's keys with the record before is reached).
// Only the reader's own errors may come out; anything else (a crash, a
// sanitizer report, another exception) is a finding.
#include "db/box_cipher.h"
#include "db/box_index.h"
#include "db/db_test_util.h"
#include "db/crc32.h"
#include "db/db_errors.h"
#include "db/frame_file_parser.h"
#include "db/frame_reader.h"
#include "db/frame_writer.h"
#include "db/qelt_engine.h"
#include "db/qelt_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Fixture
{
    QeltEngine registry;
    BoxCipher cipher { std::vector<std::uint8_t>(32, 7) };
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void readFile(const std::uint8_t *data, std::size_t size)
{
    BoxIndex index;
    FrameFileParser::parseFrames({ data, size }, index, fixture().registry, fixture().cipher);
    // Every check is made at open: a value the open let through is read
    // when first asked for, and must read without an error.
    for (const FramePtr &frame : index.frames()) {
        try {
            (void)frame->value();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "a value the open accepted failed at its first read: %s\n", e.what());
            std::abort();
        }
    }
}

void readOneFrame(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> frame(4 + size + 4);
    const auto length = static_cast<std::uint32_t>(frame.size());
    std::memcpy(frame.data(), &length, 4);
    if (size > 0)
        std::memcpy(frame.data() + 4, data, size);
    const std::uint32_t crc = crc32(frame.data(), 4 + size, fixture().cipher.keyCheckValue());
    std::memcpy(frame.data() + 4 + size, &crc, 4);
    FrameReader reader(frame, fixture().registry);
    reader.readFrame(fixture().cipher, 0);
}

void readValueAndRoundTrip(const std::uint8_t *data, std::size_t size)
{
    FrameReader reader({ data, size }, fixture().registry);
    const Value value = reader.readValue();

    // Everything the reader accepts, the writer must write back.
    FrameWriter writer(fixture().registry);
    writer.writeValue(value);
    const auto bytes = writer.toBytes();
    FrameReader again(bytes, fixture().registry);
    const Value back = again.readValue();
    if (!(back == value) && value.toString().find("NaN") == std::string::npos) {
        std::fprintf(stderr, "round trip changed the value: %s -> %s\n", value.toString().c_str(),
            back.toString().c_str());
        std::abort();
    }
}

std::vector<std::uint8_t> plaintextOf(const Value &value)
{
    FrameWriter writer(fixture().registry);
    writer.writeValue(value);
    const auto bytes = writer.toBytes();
    return { bytes.begin(), bytes.end() };
}

// The reader's own error from f, or none when f returns. Anything else
// goes on out, a finding.
template <typename F> std::optional<std::string> readerErrorOf(F f)
{
    try {
        f();
        return std::nullopt;
    } catch (const QeltError &e) {
        return std::string(e.what());
    } catch (const RangeError &e) {
        return std::string(e.what());
    } catch (const ArgumentError &e) {
        return std::string(e.what());
    } catch (const FormatError &e) {
        return std::string(e.what());
    }
}

void readRecordAfterAGoodOne(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> plaintext(data, data + size);
    Value alone;
    const auto readerError = readerErrorOf([&] {
        FrameReader reader(plaintext, fixture().registry);
        alone = reader.readValue();
    });

    static const Value good = dbtest::messageRecord(77, "héllo wörld, a longer text than sixteen bytes");
    std::vector<std::uint8_t> file = dbtest::frameWithPlaintext(1, plaintextOf(good), fixture().cipher);
    const auto second = dbtest::frameWithPlaintext(2, plaintext, fixture().cipher);
    file.insert(file.end(), second.begin(), second.end());
    BoxIndex index;
    const auto openError
        = readerErrorOf([&] { FrameFileParser::parseFrames(file, index, fixture().registry, fixture().cipher); });
    if (openError != readerError) {
        std::fprintf(stderr, "the open ended with \"%s\" where the reader alone gave \"%s\"\n",
            openError.value_or("no error").c_str(), readerError.value_or("no error").c_str());
        std::abort();
    }
    if (openError)
        return;
    // NaN is never equal to itself: compare the bytes written again.
    const Value built = index.get(2)->value();
    if (plaintextOf(built) != plaintextOf(alone) || !(index.get(1)->value() == good)) {
        std::fprintf(stderr, "a value built at its first read differs from the reader's: %s -> %s\n",
            alone.toString().c_str(), built.toString().c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    try {
        if (mode == 0)
            readFile(data, size);
        else if (mode == 1)
            readOneFrame(data, size);
        else if (mode == 2)
            readValueAndRoundTrip(data, size);
        else
            readRecordAfterAGoodOne(data, size);
    } catch (const QeltError &) {
    } catch (const RangeError &) {
    } catch (const ArgumentError &) {
    } catch (const FormatError &) { }
    return 0;
}
