/*
 * Pins the bytes of the frame format and what comes back when they are read. A Value or Frame goes
 * through FrameWriter, which encrypts the value region, and the tests then compare the raw bytes,
 * decrypt that region by hand, or give the bytes to FrameReader with the same registry and cipher.
 * Bad input is built by hand: frameAround gives a malformed body a matching CRC so that it gets
 * past the checksum, and readPlaintext skips frame and cipher to reach the value decoding
 * directly.
 */
#include "db/adapter_registry.h"
#include "db/crc32.h"
#include "db/db_errors.h"
#include "db/db_test_util.h"
#include "db/frame.h"
#include "db/frame_reader.h"
#include "db/frame_writer.h"
#include "db/qelt_engine.h"
#include "db/qelt_error.h"
#include "db/value_arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes, so that what writeFrame returns does not depend on its local writer, which is
// gone by then.
Bytes toVector(std::span<const std::uint8_t> s)
{
    return Bytes(s.begin(), s.end());
}

// A frame around the given body (key and value region) with a correct CRC.
Bytes frameAround(const Bytes &body, std::uint32_t keyCheckValue)
{
    // The length counts the whole frame, its own 4 bytes and the 4 of the CRC included: a body of
    // 5 bytes gives 13.
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    Bytes frame(4);
    std::memcpy(frame.data(), &length, 4);
    frame.insert(frame.end(), body.begin(), body.end());
    // The CRC covers the length field and the body and starts from the key check value. It must be
    // taken before the resize below, or it would cover its own four bytes.
    const std::uint32_t crc = crc32(frame.data(), frame.size(), keyCheckValue);
    frame.resize(frame.size() + 4);
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    return frame;
}

class FrameFormat : public ::testing::Test
{
protected:
    QeltEngine registry; // registers the three built-in adapters
    BoxCipher cipher = dbtest::cipher();

    // Uses a new writer for each call, so that its size can be compared with the length the write
    // returned and the result holds exactly one frame.
    Bytes writeFrame(const Frame &frame)
    {
        FrameWriter writer(registry);
        const std::uint32_t length = writer.writeEncryptedFrame(frame, cipher);
        EXPECT_EQ(length, writer.size());
        return toVector(writer.toBytes());
    }

    // The decrypted type byte and payload of a one-frame file with an int key.
    Bytes plaintextOf(const Bytes &frame)
    {
        // Skips the 4 length bytes and an int key of 5 bytes (type byte and 32-bit number). A
        // string key has another size, so frames with one cannot be passed here.
        const std::size_t regionStart = 4 + 5;
        const std::span<const std::uint8_t> region(
            frame.data() + regionStart, frame.size() - regionStart - 4);
        // The buffer starts as large as the region with its IV and padding; decrypt returns how
        // many bytes are plaintext, and the resize cuts off the rest.
        Bytes out(region.size());
        out.resize(cipher.decrypt(region, out));
        return out;
    }

    Bytes plaintextOf(const Value &value) { return plaintextOf(writeFrame(Frame(1, value))); }

    // EXPECT_TRUE does not end the test, so a missing frame is replaced by a marker text: the
    // caller's comparison then fails instead of an empty optional being read.
    Value roundTrip(const Value &value)
    {
        const Bytes bytes = writeFrame(Frame(9, value));
        FrameReader reader(bytes, registry);
        auto frame = reader.readFrame(cipher, 0);
        EXPECT_TRUE(frame.has_value());
        return frame ? frame->value() : Value("<no frame>");
    }

    // Takes a type byte and payload with no length, key, CRC or encryption around them, so that an
    // error comes from decoding the value itself.
    Value readPlaintext(const Bytes &plaintext)
    {
        FrameReader reader(plaintext, registry);
        return reader.readValue();
    }
};

// An int key is type byte 0 and four little-endian bytes; a string key is type byte 1, one length
// byte and the text. The writer appends, hence the reset before each new key.
TEST_F(FrameFormat, KeyEncodings)
{
    FrameWriter writer(registry);
    writer.writeKey(5);
    EXPECT_EQ(toVector(writer.toBytes()), (Bytes { 0x00, 0x05, 0x00, 0x00, 0x00 }));
    writer.reset();
    writer.writeKey("");
    EXPECT_EQ(toVector(writer.toBytes()), (Bytes { 0x01, 0x00 }));
    writer.reset();
    writer.writeKey(4294967295LL);
    EXPECT_EQ(toVector(writer.toBytes()), (Bytes { 0x00, 0xFF, 0xFF, 0xFF, 0xFF }));
    writer.reset();
    writer.writeKey("ab");
    EXPECT_EQ(toVector(writer.toBytes()), (Bytes { 0x01, 0x02, 'a', 'b' }));
}

TEST_F(FrameFormat, KeysOutsideTheFormatAreRefused)
{
    FrameWriter writer(registry);
    // One key for each limit: below zero, one past the largest 32-bit number, one byte more than
    // the single length byte can count, and a text that ends inside a UTF-8 sequence.
    for (const Key &key :
        { Key(-1), Key(4294967296LL), Key(std::string(256, 'x')), Key(std::string("\xC3")) }) {
        EXPECT_THROW(writer.writeEncryptedFrame(Frame(key, 1), cipher), QeltError) << key.toString();
        EXPECT_EQ(writer.size(), 0u); // nothing of the frame stays in the buffer
    }
    EXPECT_NO_THROW(writer.writeKey(std::string(255, 'x')));
}

// A deletion frame has no value region: 4 length bytes, 5 for the int key and 4 for the CRC make
// 13, the 0x0D that opens the expected bytes.
TEST_F(FrameFormat, DeletionFrameIsThirteenBytes)
{
    const Bytes frame = writeFrame(Frame::deletedFrame(7));
    ASSERT_EQ(frame.size(), 13u);
    const Bytes head { 0x0D, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00 };
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9), head);
    // The CRC is computed here from the expected head, not from the written frame, so a wrong seed
    // or a wrong range in the writer shows.
    const std::uint32_t crc = crc32(head.data(), head.size(), cipher.keyCheckValue());
    std::uint32_t stored;
    std::memcpy(&stored, frame.data() + 9, 4);
    EXPECT_EQ(stored, crc);

    EXPECT_EQ(writeFrame(Frame::deletedFrame("abc")).size(), 13u); // 10 + 3
    // An empty string key still takes its type and length bytes: 4 + 2 + 4 = 10.
    EXPECT_EQ(writeFrame(Frame::deletedFrame("")).size(), 10u);
}

TEST_F(FrameFormat, ValueRegionSizes)
{
    // A null is one plaintext byte, its type, which pads to one block of 16; with the 16-byte IV
    // the region is 32 bytes. A stored null thus differs in size from a deletion, which has no
    // region.
    EXPECT_EQ(writeFrame(Frame(1, Value())).size(), 45u); // 4 + 5 + 32 + 4
    // A string of 10 bytes: 1 + 4 + 10 = 15 plaintext bytes → one block; 11 bytes → 16 → two.
    EXPECT_EQ(writeFrame(Frame(1, std::string(10, 'a'))).size(), 4u + 5 + 16 + 16 + 4);
    EXPECT_EQ(writeFrame(Frame(1, std::string(11, 'a'))).size(), 4u + 5 + 16 + 32 + 4);
}

// The ids are stored in files, so a changed id would make existing data unreadable. Each case
// checks both the id written and that the value reads back equal.
TEST_F(FrameFormat, TypeIdsFollowTheDeclaredType)
{
    struct Case
    {
        const char *what;
        Value value;
        std::uint8_t typeId;
    };
    const std::vector<Case> cases = {
        { "null", Value(), 0 },
        { "int", Value(123), 1 },
        { "double", Value(1.5), 2 },
        { "bool", Value(true), 3 },
        { "string", Value("x"), 4 },
        { "bytes", Value(ByteList { 1, 2 }), 5 },
        { "ints", Value(IntList { 1, 2, 3 }), 6 },
        { "doubles", Value(DoubleList { 0.5 }), 7 },
        { "bools", Value(BoolList { true }), 8 },
        { "strings", Value(StringList { "a" }), 9 },
        { "generic list of ints", Value(Value::List { 1, 2, 3 }), 10 },
        { "list holding a null", Value(Value::List { 1, Value() }), 10 },
        { "map", Value(ValueMap { { "a", 1 } }), 11 },
        { "box list", Value(QeltList("other", { 1, "k" })), 12 },
        { "local date-time", Value(LocalDateTime { 0 }), 16 },
        { "big integer", Value(BigInt::parse("12345678901234567890123")), 17 },
        { "date-time", Value(DateTime { 0, true }), 18 },
    };
    for (const Case &c : cases) {
        const Bytes plain = plaintextOf(c.value);
        // Ends the test here, since the next line reads the first byte.
        ASSERT_FALSE(plain.empty()) << c.what;
        EXPECT_EQ(plain[0], c.typeId) << c.what;
        EXPECT_EQ(roundTrip(c.value), c.value) << c.what;
    }
    // A generic list writes each element with its own type byte.
    const Bytes generic = plaintextOf(Value(Value::List { 1, 2, 3 }));
    // One type byte, a 4-byte count, then three elements of 9 bytes each (type byte and double),
    // 32 in all. The first element's type is therefore at 5 and the second's at 5 + 9 = 14.
    EXPECT_EQ(generic.size(), 1u + 4 + 3 * 9);
    EXPECT_EQ(generic[5], 1);
    EXPECT_EQ(generic[14], 1);
}

TEST_F(FrameFormat, IntsTravelAsDoubles)
{
    const Bytes plain = plaintextOf(Value(123));
    ASSERT_EQ(plain.size(), 9u);
    double d;
    std::memcpy(&d, plain.data() + 1, 8);
    EXPECT_EQ(d, 123.0);
    EXPECT_EQ(roundTrip(123), Value(123));
    // 2^53 + 1 has no exact double and rounds to 2^53, so integers beyond that size can come back
    // changed. The int list below loses the same bit.
    EXPECT_EQ(roundTrip((1LL << 53) + 1), Value(1LL << 53));
    EXPECT_EQ(roundTrip(-42), Value(-42));
    EXPECT_EQ(roundTrip(IntList { (1LL << 53) + 1, -1 }), Value(IntList { 1LL << 53, -1 }));
}

TEST_F(FrameFormat, MapsKeepTheirOrder)
{
    ValueMap map;
    for (const char *k : { "zeta", "alpha", "mid", "beta" })
        map.set(k, std::string(k) + "!");
    // An int key after the string keys, with a map inside a list as its value, shows that key
    // types mix and that nesting keeps its content.
    map.set(7, Value::List { ValueMap { { "nested", true } } });
    const Value back = roundTrip(map);
    ASSERT_TRUE(back.is<ValueMap>());
    std::vector<Value> keys;
    for (const auto &[k, v] : back.as<ValueMap>())
        keys.push_back(k);
    // Compares the keys as a sequence, so that the order is checked whatever map equality makes of
    // it.
    EXPECT_EQ(keys, (std::vector<Value> { "zeta", "alpha", "mid", "beta", 7 }));
    EXPECT_EQ(back, Value(map));
    EXPECT_EQ(*back.as<ValueMap>().find("mid"), Value("mid!"));
}

TEST_F(FrameFormat, DateTimesAndBigIntegers)
{
    // Ten bytes: the type, the milliseconds as a double, and the flag given as the second member,
    // 0 here for false.
    const Bytes plain = plaintextOf(Value(DateTime { -1, false }));
    ASSERT_EQ(plain.size(), 10u);
    double ms;
    std::memcpy(&ms, plain.data() + 1, 8);
    EXPECT_EQ(ms, -1.0); // floor division: −1 µs is −1 ms
    EXPECT_EQ(plain[9], 0);
    EXPECT_EQ(roundTrip(DateTime { -1, false }), Value(DateTime { -1000, false }));
    // The file keeps whole milliseconds, so the last 456 microseconds are lost. Rounding goes
    // down, not toward zero: in the next line -1500 becomes -2 ms and reads back as -2000.
    EXPECT_EQ(roundTrip(DateTime { 1700000000123456, true }), Value(DateTime { 1700000000123000, true }));
    EXPECT_EQ(roundTrip(LocalDateTime { -1500 }), Value(LocalDateTime { -2000 }));

    // Parsing drops the leading zeros, leaving the four characters of -120; one length byte and
    // the decimal text follow the type byte.
    const Bytes big = plaintextOf(Value(BigInt::parse("-00120")));
    EXPECT_EQ(big, (Bytes { 17, 4, '-', '1', '2', '0' }));
    EXPECT_EQ(BigInt::parse("+0").toString(), "0");
    try {
        readPlaintext(Bytes { 17, 3, '1', 'x', '2' });
        ADD_FAILURE() << "bad big integer accepted";
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "Could not parse BigInt");
        EXPECT_EQ(e.source(), "1x2");
    }
    // Milliseconds beyond the date-time range.
    Bytes far { 18 };
    // Still below 2^53, so the double holds this number exactly and rounding cannot move it back
    // into range.
    const double tooFar = 8640000000000001.0;
    // Type byte, eight bytes for the double and a zero flag: with the full size present, the error
    // cannot come from missing bytes.
    far.resize(10);
    std::memcpy(far.data() + 1, &tooFar, 8);
    EXPECT_THROW(readPlaintext(far), RangeError);
}

// Records read at open lie in arena blocks and share their field names and
// short texts. Enough records for several blocks: each must outlive the
// arena and the records read before and after it (the sanitizer build
// reports a block freed too early or never), and a change through one record
// must never show in another. Every third record names a field differently,
// so that records of both kinds alternate.
TEST_F(FrameFormat, RecordsReadIntoAnArenaShareTextsButNoChanges)
{
    const std::string longText(100, 'x');
    const auto record = [&](int i) {
        return Value(ValueMap { { "id", i }, { i % 3 == 0 ? "state" : "status", "sent" },
            { "text", longText + std::to_string(i) }, { "list", Value::List { "sent", i } },
            { "a field name longer than a small text", ValueMap { { "inner", i } } } });
    };
    constexpr int count = 15000; // about 5 MiB of records: three blocks
    FrameWriter writer(registry);
    for (int i = 0; i < count; ++i)
        writer.writeValue(record(i));
    // One plain string after the records makes count + 1 values, which is why the read loop below
    // runs up to and including count.
    writer.writeValue(Value("sent"));
    const Bytes bytes = toVector(writer.toBytes());

    std::vector<Value> read;
    {
        detail::ValueArena arena;
        FrameReader reader(bytes, registry);
        reader.useArena(&arena);
        for (int i = 0; i <= count; ++i)
            read.push_back(reader.readValue());
        EXPECT_EQ(reader.availableBytes(), 0u);
    }
    // Records of the first block go first, so the later ones must hold theirs.
    constexpr int dropped = count / 2; // a multiple of 3: read[0] names "state"
    // Drops the first 7500 records. The lambda below keeps the original numbering, so at(i) is
    // still record i for i from 7500 on.
    read.erase(read.begin(), read.begin() + dropped);
    const auto at = [&](int i) -> Value & { return read[static_cast<std::size_t>(i - dropped)]; };
    const std::string &first = at(dropped + 1).as<ValueMap>().find("status")->as<std::string>();
    const std::string &second = at(dropped + 2).as<ValueMap>().find("status")->as<std::string>();
    // Neither 7501 nor 7502 is a multiple of 3, so both records have a status field, and the same
    // address proves that the text exists once.
    EXPECT_EQ(&first, &second); // one shared text
    // The field names are shared as well: the first key of both records is one object.
    EXPECT_EQ(
        &(*at(dropped + 1).as<ValueMap>().begin()).first, &(*at(dropped + 2).as<ValueMap>().begin()).first);

    // From here each kind of change is made once: to a copied text, to a text in place, and by
    // set, append and remove on a map. Each must leave the other holders of the shared texts as
    // they were.
    Value copied = *at(dropped + 1).as<ValueMap>().find("status");
    copied.as<std::string>() += " and read";
    read.back().as<std::string>() = "changed";
    at(dropped + 1).as<ValueMap>().set("status", "seen");
    at(dropped + 2).as<ValueMap>().append("added", 1);
    at(dropped + 4).as<ValueMap>().remove("id");
    // Compares every remaining record, not just the changed ones, since a change that leaked
    // through a shared text could show up anywhere.
    for (int i = dropped; i < count; ++i) {
        ValueMap expected = record(i).as<ValueMap>();
        if (i == dropped + 1)
            expected.set("status", "seen");
        if (i == dropped + 2)
            expected.append("added", 1);
        if (i == dropped + 4)
            expected.remove("id");
        EXPECT_EQ(at(i), Value(expected)) << i;
    }
    EXPECT_EQ(copied, Value("sent and read"));
    EXPECT_EQ(read.back(), Value("changed"));

    // A long text read at open becomes a std::string when first asked for,
    // the same one for every later ask, also when two threads ask at once.
    const auto textsOf = [&] {
        std::vector<const std::string *> texts;
        // Starts after the records changed above. The addresses are collected, not the texts, so
        // that a second string built for the same text would be noticed.
        for (int i = dropped + 10; i < count; i += 7)
            texts.push_back(at(i).as<ValueMap>().find("text")->getIf<std::string>());
        return texts;
    };
    std::vector<const std::string *> other;
    std::thread asking([&] { other = textsOf(); });
    const std::vector<const std::string *> texts = textsOf();
    // The join must come before the comparison, because the thread is still filling the vector
    // until then.
    asking.join();
    EXPECT_EQ(texts, other);
    EXPECT_EQ(texts, textsOf());
    EXPECT_EQ(*texts.front(), longText + std::to_string(dropped + 10));

    // Keeps one whole value and one map copied out of its value, then destroys all the others.
    // Both must hold on to the memory they lie in, as the arena is long gone.
    const Value kept = at(dropped + count / 4);
    const ValueMap keptCopy = at(dropped + count / 4 + 1).as<ValueMap>();
    read.clear();
    EXPECT_EQ(kept, record(dropped + count / 4));
    EXPECT_EQ(keptCopy, record(dropped + count / 4 + 1).as<ValueMap>());
}

TEST_F(FrameFormat, WriteAndReadErrors)
{
    // With no adapters registered a date-time has no writer, and the error must name the type.
    AdapterRegistry empty;
    FrameWriter bare(empty);
    try {
        bare.writeValue(DateTime { 0, true });
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(
            e.message(), "Cannot write, unknown type: DateTime. Did you forget to register an adapter?");
        EXPECT_EQ(std::string(e.what()), "QeltError: " + e.message());
    }
    try {
        readPlaintext(Bytes { 13 });
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "Cannot read, unknown typeId: 13. Did you forget to register an adapter?");
    }
    try {
        // The string claims 10 bytes and one follows.
        readPlaintext(Bytes { 4, 10, 0, 0, 0, 'a' });
        ADD_FAILURE();
    } catch (const RangeError &e) {
        EXPECT_STREQ(e.what(), "Not enough bytes available.");
    }
    // A huge count fails before anything is allocated for it.
    EXPECT_THROW(readPlaintext(Bytes { 10, 0xFF, 0xFF, 0xFF, 0xFF, 0 }), RangeError);
    // 0x0FFFFFFF ints of 8 bytes each would need 2147483640 bytes, and none follow the count.
    EXPECT_THROW(readPlaintext(Bytes { 6, 0xFF, 0xFF, 0xFF, 0x0F }), RangeError);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    EXPECT_THROW(readPlaintext(Bytes { 4, 2, 0, 0, 0, 0xC3, 0x28 }), FormatError);
    // NaN cannot be an int.
    Bytes nan { 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F };
    EXPECT_THROW(readPlaintext(nan), FormatError);
    // Text that is not UTF-8 never reaches a file.
    FrameWriter writer(registry);
    EXPECT_THROW(writer.writeEncryptedFrame(Frame(1, std::string("\xFF")), cipher), QeltError);
    EXPECT_EQ(writer.size(), 0u);
}

// Nesting has a limit on both sides: 300 levels are refused on writing, while 100 must pass both
// ways. The exact limit lies between and is not fixed here.
TEST_F(FrameFormat, NestingIsBounded)
{
    Value deep = Value();
    for (int i = 0; i < 300; ++i)
        deep = Value(Value::List { deep });
    FrameWriter writer(registry);
    EXPECT_THROW(writer.writeEncryptedFrame(Frame(1, deep), cipher), QeltError);
    Value fine = Value();
    for (int i = 0; i < 100; ++i)
        fine = Value(Value::List { fine });
    EXPECT_EQ(roundTrip(fine), fine);

    Bytes nested;
    // Each five bytes are a generic list with one element, the next list; the final 0 is the null
    // in the innermost. Apart from its depth this is well formed, so it must end in an error and
    // not in an exhausted stack.
    for (int i = 0; i < 100000; ++i)
        nested.insert(nested.end(), { 10, 1, 0, 0, 0 });
    nested.push_back(0);
    EXPECT_THROW(readPlaintext(nested), FormatError);
}

TEST_F(FrameFormat, ReaderEndsAtBadFrames)
{
    const Bytes good = writeFrame(Frame(3, "three"));
    {
        FrameReader reader(good, registry);
        // The offset passed in is just recorded in the frame; the reader's own position counts
        // from the start of its buffer, as the checks below show.
        const auto frame = reader.readFrame(cipher, 1234);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->value(), Value("three"));
        EXPECT_EQ(frame->length, good.size());
        EXPECT_EQ(frame->offset, 1234);
        EXPECT_EQ(reader.offset(), good.size());
    }
    const auto readsNone = [&](const Bytes &bytes) {
        FrameReader reader(bytes, registry);
        return !reader.readFrame(cipher, 0).has_value();
    };
    Bytes flipped = good;
    // The value region starts at 9 here, so byte 12 lies in the IV. The CRC covers it, and the
    // frame is refused.
    flipped[12] ^= 0x01;
    EXPECT_TRUE(readsNone(flipped));
    Bytes tailWrong = good;
    tailWrong.back() ^= 0x80;
    EXPECT_TRUE(readsNone(tailWrong));
    EXPECT_TRUE(readsNone(Bytes(good.begin(), good.end() - 1))); // runs past the end
    // Nine bytes are present, more than the stated 7, so the refusal comes from the length itself:
    // it is below the 8 that the length and CRC fields alone take.
    EXPECT_TRUE(readsNone(Bytes { 7, 0, 0, 0, 0, 0, 0, 0, 0 })); // length 7
    EXPECT_TRUE(readsNone(Bytes { 1, 2, 3 }));
    // Written under another key: the CRC starts elsewhere.
    BoxCipher other = dbtest::cipher(2);
    FrameReader reader(good, registry);
    // The bytes are intact, but the other key gives another start value for the CRC, so a wrong
    // key looks like a damaged frame and yields no frame.
    EXPECT_FALSE(reader.readFrame(other, 0).has_value());

    // A region that is not an IV plus whole blocks cannot come from a writer.
    Bytes body { 0, 1, 0, 0, 0 };
    // 20 bytes are an IV and a quarter of a block. The CRC matches, so the size of the region is
    // what gets the frame refused.
    body.resize(body.size() + 20, 0xAB);
    EXPECT_TRUE(readsNone(frameAround(body, cipher.keyCheckValue())));
    Bytes ivOnly { 0, 1, 0, 0, 0 };
    // An IV with no block after it: even a null value fills one padded block, so no written value
    // is this short.
    ivOnly.resize(ivOnly.size() + 16, 0xAB);
    EXPECT_TRUE(readsNone(frameAround(ivOnly, cipher.keyCheckValue())));
}

// The counterpart to the test above: once length, CRC and region size fit, a bad content is
// reported by an exception and not by an empty result.
TEST_F(FrameFormat, ErrorsAfterAMatchingCrcAreThrown)
{
    const Bytes badKeyFrame = frameAround(Bytes { 2, 0, 0, 0, 0 }, cipher.keyCheckValue());
    FrameReader badKey(badKeyFrame, registry);
    try {
        badKey.readFrame(cipher, 0);
        ADD_FAILURE();
    } catch (const QeltError &e) {
        EXPECT_EQ(e.message(), "Unsupported key type. Frame might be corrupted.");
    }
    Bytes badPad { 0, 1, 0, 0, 0 };
    // 32 bytes have the right shape, an IV and one block, but do not decrypt to valid padding
    // under this key.
    badPad.resize(badPad.size() + 32, 0x11);
    const Bytes badPadFrame = frameAround(badPad, cipher.keyCheckValue());
    FrameReader padReader(badPadFrame, registry);
    EXPECT_THROW(padReader.readFrame(cipher, 0), ArgumentError);
    // The key claims 9 bytes and has one. Even with the four CRC bytes behind it too few remain,
    // so the read fails wherever the reader sets its end.
    const Bytes shortKeyFrame = frameAround(Bytes { 1, 9, 'a' }, cipher.keyCheckValue());
    FrameReader shortKey(shortKeyFrame, registry);
    EXPECT_THROW(shortKey.readFrame(cipher, 0), RangeError);
}

TEST_F(FrameFormat, DeletionFramesReadBack)
{
    Bytes file = writeFrame(Frame(1, "one"));
    const std::size_t second = file.size();
    const Bytes deletion = writeFrame(Frame::deletedFrame("gone"));
    file.insert(file.end(), deletion.begin(), deletion.end());
    FrameReader reader(file, registry);
    ASSERT_TRUE(reader.readFrame(cipher, 0));
    // The same reader goes on where the first frame ended. The position in the file is given by
    // the caller, and the frame must report it back.
    const auto frame = reader.readFrame(cipher, static_cast<std::int64_t>(second));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->deleted);
    // The value of a deletion reads as null, just like a stored null, so the deleted flag is what
    // tells them apart.
    EXPECT_TRUE(frame->value().isNull());
    EXPECT_EQ(frame->key, Key("gone"));
    EXPECT_EQ(frame->length, 14u);
    EXPECT_EQ(frame->offset, static_cast<std::int64_t>(second));
    EXPECT_EQ(frame->toString(), "Frame.deleted(key: gone, length: 14)");
}

TEST_F(FrameFormat, WriterGrowsToPowersOfTwo)
{
    FrameWriter writer(registry);
    EXPECT_EQ(writer.capacity(), 4096u);
    writer.writeByte(1);
    writer.writeString(std::string(5000, 'a'), false);
    // 2 × 5001 is 10002, and the next power of two is 16384; doubling 4096 once to 8192 would also
    // have held the bytes.
    EXPECT_EQ(writer.capacity(), 16384u); // smallest power of two ≥ 2 × (1 + 5000)
    EXPECT_EQ(writer.size(), 5001u);
    // The byte written before the buffer grew must have moved with it.
    EXPECT_EQ(writer.toBytes()[0], 1);
}

// The offset says where a frame lies, not what it holds, so it does not count for equality; the
// length does.
TEST_F(FrameFormat, FrameEqualityIgnoresOffset)
{
    Frame a(1, "x");
    Frame b(1, "x");
    a.offset = 10;
    EXPECT_EQ(a, b);
    b.length = 45;
    EXPECT_NE(a, b);
    a.length = 45;
    EXPECT_EQ(a.toString(), "Frame(key: 1, value: x, length: 45, offset: 10)");
}

} // namespace
