/*
 * Turns keys and values into the bytes of the box file format, in one growing buffer.
 * writeEncryptedFrame() lays out a frame as length, key, encrypted value and CRC; the value is
 * first encoded by a second writer, since the cipher takes finished plaintext. writeValue() guards
 * the nesting depth and hands on to writeTypedValue(), which puts a type byte before the payload;
 * lists and maps of values come back to writeValue() for their elements.
 */
#include "db/frame_writer.h"

#include "db/adapter_registry.h"
#include "db/box_cipher.h"
#include "db/crc32.h"
#include "db/frame.h"
#include "db/frame_format.h"
#include "db/qelt_error.h"
#include "db/utf8.h"

#include <bit>
#include <cstring>
#include <limits>

using namespace frame_format;

static_assert(
    std::endian::native == std::endian::little, "numbers are copied to the file as they lie in memory");

FrameWriter::FrameWriter(const AdapterRegistry &registry)
    : m_registry(registry)
    , m_buffer(new std::uint8_t[initialSize])
    , m_capacity(initialSize)
{ }

FrameWriter::~FrameWriter() = default;

// Makes room for needed more bytes after m_used. Growth more than doubles the buffer, so a run of
// small writes seldom copies: with 4096 bytes used and 1 needed, 2 * 4097 = 8194 rounds up to
// 16384. Pointers into the old buffer are dead afterwards.
void FrameWriter::reserve(std::size_t needed)
{
    if (m_used + needed <= m_capacity)
        return;
    const std::size_t newCapacity = std::bit_ceil(2 * (m_used + needed));
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[newCapacity]);
    std::memcpy(bigger.get(), m_buffer.get(), m_used);
    m_buffer = std::move(bigger);
    m_capacity = newCapacity;
}

void FrameWriter::writeByte(std::uint8_t byte)
{
    reserve(1);
    m_buffer[m_used++] = byte;
}

void FrameWriter::writeUint32(std::uint32_t value)
{
    reserve(4);
    std::memcpy(m_buffer.get() + m_used, &value, 4);
    m_used += 4;
}

void FrameWriter::writeCount(std::size_t count)
{
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw QeltError("Cannot write, too many elements or bytes for one value.");
    writeUint32(static_cast<std::uint32_t>(count));
}

// checkKey() comes first because both casts below rely on it: a text of at most 255 bytes fits the
// single length byte, and an int in 0 to 4294967295 fits four bytes. The text "ab" takes four
// bytes: type, 2, a, b.
void FrameWriter::writeKey(const Key &key)
{
    checkKey(key);
    if (key.isString()) {
        const std::string &text = key.stringValue();
        reserve(2 + text.size());
        m_buffer[m_used++] = stringKeyType;
        m_buffer[m_used++] = static_cast<std::uint8_t>(text.size());
        std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
        m_used += text.size();
    } else {
        writeByte(intKeyType);
        writeUint32(static_cast<std::uint32_t>(key.intValue()));
    }
}

std::uint32_t FrameWriter::writeEncryptedFrame(const Frame &frame, BoxCipher &cipher)
{
    // An offset, not a pointer, as the buffer may move while the key and value are written. The
    // length field is skipped now and filled in once the size is known.
    const std::size_t start = m_used;
    reserve(lengthFieldSize);
    m_used += lengthFieldSize;
    try {
        writeKey(frame.key);
        if (!frame.deleted) {
            // Made on first use: a writer that built its scratch writer in the constructor would
            // build another inside that one, without end.
            if (!m_valueWriter)
                m_valueWriter = std::make_unique<FrameWriter>(m_registry);
            m_valueWriter->reset();
            m_valueWriter->writeValue(frame.value());
            const std::size_t plainSize = m_valueWriter->size();
            // The room must be there before the call, as the cipher writes straight into this
            // buffer and gets the free space as its limit. Its result moves m_used on.
            reserve(m_valueWriter->capacity() + 32);
            m_used += cipher.encrypt(
                m_valueWriter->toBytes().data(), plainSize, { m_buffer.get() + m_used, m_capacity - m_used });
        }
        // The length counts its own field and the CRC still to come. If both fields take four
        // bytes, a deletion of an int key gives 4 + 5 + 4 = 13.
        const std::size_t length = m_used - start + crcSize;
        if (length > std::numeric_limits<std::uint32_t>::max())
            throw QeltError("Cannot write, the frame is larger than 4 GiB.");
        const auto l32 = static_cast<std::uint32_t>(length);
        std::memcpy(m_buffer.get() + start, &l32, 4);
        // The length must already be in place, because the CRC covers everything from the length
        // field up to the CRC itself. The cipher's key check value goes into crc32() too.
        writeUint32(crc32(m_buffer.get() + start, length - crcSize, cipher.keyCheckValue()));
        return l32;
    } catch (...) {
        m_used = start; // a frame is written whole or not at all
        throw;
    }
}

void FrameWriter::writeValue(const Value &value)
{
    if (m_depth >= maxNestingDepth)
        throw QeltError("Cannot write, the value is nested too deeply.");
    ++m_depth;
    // Lowers the depth on every way out, exceptions included, so a refused value does not eat into
    // the limit for later ones.
    struct Leave
    {
        int &depth;
        ~Leave() { --depth; }
    } leave { m_depth };
    writeTypedValue(value);
}

void FrameWriter::writeTypedValue(const Value &value)
{
    if (value.isNull()) {
        writeByte(nullType);
    } else if (const auto *i = value.getIf<std::int64_t>()) {
        writeByte(intType);
        writeInt(*i);
    } else if (const auto *d = value.getIf<double>()) {
        writeByte(doubleType);
        writeDouble(*d);
    } else if (const auto *b = value.getIf<bool>()) {
        writeByte(boolType);
        writeBool(*b);
    } else if (const std::optional<std::string_view> text = value.textIf()) {
        writeByte(stringType);
        writeString(*text);
    } else if (const auto *ql = value.getIf<QeltList>()) {
        writeByte(qeltListType);
        writeQeltList(*ql);
    } else if (const auto *l = value.getIf<Value::List>()) {
        writeByte(listType);
        writeList(*l);
    } else if (const auto *bl = value.getIf<ByteList>()) {
        writeByte(byteListType);
        writeByteList(*bl);
    } else if (const auto *il = value.getIf<IntList>()) {
        writeByte(intListType);
        writeIntList(*il);
    } else if (const auto *dl = value.getIf<DoubleList>()) {
        writeByte(doubleListType);
        writeDoubleList(*dl);
    } else if (const auto *bol = value.getIf<BoolList>()) {
        writeByte(boolListType);
        writeBoolList(*bol);
    } else if (const auto *sl = value.getIf<StringList>()) {
        writeByte(stringListType);
        writeStringList(*sl);
    } else if (const auto *m = value.getIf<ValueMap>()) {
        writeByte(mapType);
        writeMap(*m);
    } else {
        // Reached once no built-in type matched. The adapter gets this same writer, so values it
        // writes through writeValue() count towards the same nesting limit.
        const RegisteredAdapter *registered = m_registry.findAdapterForValue(value);
        if (!registered) {
            throw QeltError("Cannot write, unknown type: " + value.typeName()
                + ". Did you forget to register an adapter?");
        }
        writeByte(static_cast<std::uint8_t>(registered->typeId));
        registered->adapter->write(*this, value);
    }
}

void FrameWriter::writeInt(std::int64_t value)
{
    // Ints share the eight-byte double form; whole numbers up to 2^53 in magnitude convert
    // exactly.
    writeDouble(static_cast<double>(value));
}

void FrameWriter::writeDouble(double value)
{
    reserve(8);
    std::memcpy(m_buffer.get() + m_used, &value, 8);
    m_used += 8;
}

void FrameWriter::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

void FrameWriter::writeString(std::string_view text, bool writeByteCount)
{
    // A text that is not UTF-8 would make its frame unreadable, and with it
    // the whole box at its next open: refuse it here instead.
    if (!detail::isValidUtf8(text))
        throw QeltError("Cannot write, the text is not valid UTF-8.");
    if (writeByteCount)
        writeCount(text.size());
    reserve(text.size());
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
}

void FrameWriter::writeByteList(const ByteList &list)
{
    writeCount(list.size());
    if (list.empty())
        return; // an empty vector may have no storage at all to copy from
    reserve(list.size());
    std::memcpy(m_buffer.get() + m_used, list.data(), list.size());
    m_used += list.size();
}

void FrameWriter::writeIntList(const IntList &list)
{
    writeCount(list.size());
    reserve(8 * list.size());
    for (std::int64_t v : list)
        writeInt(v);
}

void FrameWriter::writeDoubleList(const DoubleList &list)
{
    writeCount(list.size());
    reserve(8 * list.size());
    for (double v : list)
        writeDouble(v);
}

void FrameWriter::writeBoolList(const BoolList &list)
{
    writeCount(list.size());
    reserve(list.size());
    for (bool v : list)
        m_buffer[m_used++] = v ? 1 : 0;
}

void FrameWriter::writeStringList(const StringList &list)
{
    writeCount(list.size());
    for (const std::string &s : list)
        writeString(s);
}

void FrameWriter::writeList(const Value::List &list)
{
    writeCount(list.size());
    for (const Value &v : list)
        writeValue(v);
}

void FrameWriter::writeMap(const ValueMap &map)
{
    writeCount(map.size());
    // The count is of pairs, so a count of 2 is followed by four values: key, value, key, value.
    for (const auto &[key, value] : map) {
        writeValue(key);
        writeValue(value);
    }
}

void FrameWriter::writeQeltList(const QeltList &list)
{
    std::string name;
    // Latin-1 takes one byte per character, so a name within the limit has a length that fits the
    // single byte written below.
    if (!detail::utf8ToLatin1(list.boxName(), name) || name.size() > 255)
        throw QeltError("Cannot write, box names in lists are at most 255 characters of U+0000..U+00FF.");
    writeCount(list.keys().size());
    writeByte(static_cast<std::uint8_t>(name.size()));
    reserve(name.size());
    std::memcpy(m_buffer.get() + m_used, name.data(), name.size());
    m_used += name.size();
    for (const Key &key : list.keys())
        writeKey(key);
}
