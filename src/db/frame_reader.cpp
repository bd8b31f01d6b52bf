#include "db/frame_reader.h"

#include "db/adapter_registry.h"
#include "db/box_cipher.h"
#include "db/crc32.h"
#include "db/db_errors.h"
#include "db/frame_format.h"
#include "db/pending_values.h"
#include "db/qelt_error.h"
#include "db/record_shape.h"
#include "db/utf8.h"
#include "db/value_arena.h"
#include "db/value_checker.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

using namespace frame_format;

FrameReader::FrameReader(std::span<const std::uint8_t> bytes, const AdapterRegistry &registry)
    : FrameReader(bytes, bytes.size(), registry)
{ }

FrameReader::FrameReader(
    std::span<const std::uint8_t> bytes, std::size_t length, const AdapterRegistry &registry)
    : m_bytes(bytes.first(std::min(length, bytes.size())))
    , m_registry(registry)
    , m_limit(m_bytes.size())
{ }

void FrameReader::throwNotEnoughBytes()
{
    throw RangeError(notEnoughBytes);
}

void FrameReader::skip(std::size_t n)
{
    need(n);
    m_offset += n;
}

void FrameReader::limitAvailableBytes(std::size_t n)
{
    need(n);
    m_limit = m_offset + n;
}

std::optional<Frame> FrameReader::readFrame(BoxCipher &cipher, std::int64_t frameOffset)
{
    const std::size_t start = m_offset;
    if (m_limit - start < lengthFieldSize)
        return std::nullopt;
    std::uint32_t length;
    std::memcpy(&length, m_bytes.data() + start, 4);
    if (length < minFrameLength || length > m_limit - start)
        return std::nullopt;
    // The CRC first, front to back, so that the stored one is already in
    // the cache when it is read.
    const std::uint32_t crc = crc32(m_bytes.data() + start, length - crcSize, cipher.keyCheckValue());
    std::uint32_t storedCrc;
    std::memcpy(&storedCrc, m_bytes.data() + start + length - crcSize, 4);
    if (storedCrc != crc)
        return std::nullopt;

    m_offset = start + lengthFieldSize;
    limitAvailableBytes(length - minFrameLength);
    Key key = readKey();
    const std::size_t regionSize = availableBytes();
    std::optional<Frame> frame;
    if (regionSize == 0) {
        frame.emplace(Frame::deletedFrame(std::move(key)));
    } else {
        // A value region is an IV and at least one whole block; anything else
        // cannot have come from a writer, so it ends the good data like a bad CRC.
        if (regionSize < BoxCipher::ivSize + 16 || (regionSize - BoxCipher::ivSize) % 16 != 0) {
            m_offset = start;
            resetLimit();
            return std::nullopt;
        }
        const std::span<const std::uint8_t> region = m_bytes.subspan(m_offset, regionSize);
        const std::size_t room = regionSize - BoxCipher::ivSize;
        detail::ArenaBlock *block = nullptr;
        auto *kept
            = m_pendingSource ? static_cast<std::uint8_t *>(m_plaintexts->allocate(room, block)) : nullptr;
        if (kept) {
            // Decrypted straight to where it is kept; the block's reference
            // goes to the frame, or back when the value is read at once.
            struct Hold
            {
                detail::ArenaBlock *block;
                ~Hold()
                {
                    if (block)
                        block->release();
                }
            } hold { block };
            const std::size_t plainSize = cipher.decrypt(region, { kept, room });
            if (detail::ValueChecker::readableRecord(kept, plainSize, m_shape, m_layout)) {
                const std::uint32_t keptSize = keepPlaintext(kept, plainSize, room);
                m_pendingSource->retain();
                hold.block = nullptr;
                frame.emplace(std::move(key), kept, keptSize, m_pendingSource);
            } else {
                frame.emplace(std::move(key), readFrameValue({ kept, plainSize }));
            }
        } else {
            if (m_plaintext.size() < regionSize)
                m_plaintext.resize(regionSize);
            const std::size_t plainSize = cipher.decrypt(region, m_plaintext);
            frame.emplace(std::move(key), readFrameValue({ m_plaintext.data(), plainSize }));
        }
        m_offset += regionSize;
    }
    frame->length = length;
    frame->offset = frameOffset;
    resetLimit();
    skip(crcSize);
    return frame;
}

std::uint32_t FrameReader::keepPlaintext(std::uint8_t *kept, std::size_t plainSize, std::size_t room)
{
    std::uint32_t keptSize = static_cast<std::uint32_t>(plainSize);
    const detail::RecordLayout &layout = m_layout;
    std::size_t valuesSize = 0;
    for (const auto &run : layout.values)
        valuesSize += run.second;
    // A record map keeps its values only, its keys in the shape shared with
    // the records before it that had the same (the shape's address after them).
    if (layout.map && !layout.keys.empty() && valuesSize + sizeof(void *) <= plainSize) {
        if (!layout.sameKeys) {
            if (m_shape)
                m_shape->release();
            m_shape = detail::RecordShape::create(kept, layout.keys);
        }
        std::size_t at = 0;
        for (const auto &[offset, length] : layout.values) {
            // Values move towards the start, most by a few bytes of a few
            // bytes: both words are loaded before either is stored.
            if (length >= 8 && length <= 16) {
                std::uint64_t head, tail;
                std::memcpy(&head, kept + offset, 8);
                std::memcpy(&tail, kept + offset + length - 8, 8);
                std::memcpy(kept + at, &head, 8);
                std::memcpy(kept + at + length - 8, &tail, 8);
            } else {
                std::memmove(kept + at, kept + offset, length);
            }
            at += length;
        }
        m_shape->retain();
        std::memcpy(kept + at, &m_shape, sizeof(void *));
        keptSize = static_cast<std::uint32_t>(valuesSize) | detail::PendingValues::keyed;
        plainSize = valuesSize + sizeof(void *);
    }
    m_plaintexts->shrinkLast(kept, room, plainSize);
    return keptSize;
}

FrameReader::~FrameReader()
{
    if (m_shape)
        m_shape->release();
}

Value FrameReader::readFrameValue(std::span<const std::uint8_t> plaintext)
{
    FrameReader valueReader(plaintext, m_registry);
    valueReader.useArena(m_arena);
    valueReader.m_entries = m_entries;
    return valueReader.readValue();
}

std::size_t FrameReader::readCount(std::size_t minBytesEach)
{
    const std::uint32_t count = readUint32();
    // Checked before anything is allocated for the elements: a damaged count
    // must not turn into a huge allocation.
    if (minBytesEach > 0 && count > availableBytes() / minBytesEach)
        throw RangeError(notEnoughBytes);
    return count;
}

Key FrameReader::readKey()
{
    const std::uint8_t type = readByte();
    if (type == intKeyType)
        return Key(static_cast<std::int64_t>(readUint32()));
    if (type == stringKeyType) {
        const std::uint8_t size = readByte();
        return Key(readString(size));
    }
    throw QeltError("Unsupported key type. Frame might be corrupted.");
}

std::int64_t FrameReader::toInt(double value)
{
    if (std::isnan(value) || std::isinf(value))
        throw FormatError("Unsupported operation: " + Value(value).toString() + " cannot be an integer");
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string FrameReader::readString(std::optional<std::size_t> byteCount)
{
    const std::size_t size = byteCount ? *byteCount : readCount(1);
    need(size);
    const std::uint8_t *p = m_bytes.data() + m_offset;
    if (!detail::isValidUtf8(p, size))
        throw FormatError(
            "Invalid UTF-8 byte sequence", std::string(reinterpret_cast<const char *>(p), size));
    m_offset += size;
    return std::string(reinterpret_cast<const char *>(p), size);
}

ByteList FrameReader::readByteList()
{
    const std::size_t n = readCount(1);
    ByteList list(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset),
        m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset + n));
    m_offset += n;
    return list;
}

template <class List, class ReadOne> List FrameReader::readElements(std::size_t minBytesEach, ReadOne readOne)
{
    const std::size_t n = readCount(minBytesEach);
    List list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(readOne());
    return list;
}

IntList FrameReader::readIntList()
{
    return readElements<IntList>(8, [this] { return readInt(); });
}

DoubleList FrameReader::readDoubleList()
{
    return readElements<DoubleList>(8, [this] { return readDouble(); });
}

BoolList FrameReader::readBoolList()
{
    return readElements<BoolList>(1, [this] { return readBool(); });
}

StringList FrameReader::readStringList()
{
    return readElements<StringList>(4, [this] { return readString(); });
}

Value::List FrameReader::readList()
{
    return readElements<Value::List>(1, [this] { return readValue(); });
}

ValueMap FrameReader::readMap()
{
    const std::size_t n = readCount(2);
    ValueMap map;
    map.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Value key = readValue(2 * i);
        Value value = readValue(2 * i + 1);
        map.append(std::move(key), std::move(value));
    }
    return map;
}

Value FrameReader::readArenaMap()
{
    const std::size_t n = readCount(2);
    return readArenaEntries(nullptr, n);
}

Value FrameReader::readKeyedMap(FrameReader &keys, std::size_t n)
{
    // As inside the map's own readValue.
    m_depth = keys.m_depth = 1;
    return readArenaEntries(&keys, n);
}

Value FrameReader::readArenaEntries(FrameReader *keys, std::size_t n)
{
    // The entries gather on a stack shared by the maps inside this one (and
    // by the reader of every frame): no allocation per map once it has grown.
    std::vector<Value> &entries = *m_entries;
    const std::size_t base = entries.size();
    struct Pop
    {
        std::vector<Value> &entries;
        std::size_t base;
        ~Pop() { entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(base), entries.end()); }
    } pop { entries, base };
    for (std::size_t i = 0; i < 2 * n; i += 2) {
        entries.push_back(keys ? keys->readValue(i) : readValue(i));
        entries.push_back(readValue(i + 1));
    }
    return Value::fromArena(m_arena->make<ValueMap>(*m_arena, entries.data() + base, n), false);
}

Value FrameReader::readArenaString(std::size_t slot)
{
    const std::size_t size = readCount(1);
    need(size);
    const char *p = reinterpret_cast<const char *>(m_bytes.data() + m_offset);
    const std::string_view text(p, size);
    if (size <= detail::ValueArena::maxSharedText) {
        if (const std::string *known = m_arena->knownText(text, slot)) {
            m_offset += size;
            return Value::fromArena(const_cast<std::string *>(known), true);
        }
    }
    if (!detail::isValidUtf8(m_bytes.data() + m_offset, size))
        throw FormatError("Invalid UTF-8 byte sequence", std::string(text));
    m_offset += size;
    if (size <= detail::ValueArena::maxSharedText)
        return Value::fromArena(const_cast<std::string *>(m_arena->sharedText(text, slot)), true);
    if (detail::ArenaText *cell = m_arena->makeText(text))
        return Value::fromArenaText(cell);
    return Value::fromArena(m_arena->make<std::string>(text), false);
}

QeltList FrameReader::readQeltList()
{
    const std::size_t n = readCount(2);
    const std::uint8_t nameSize = readByte();
    need(nameSize);
    std::string name = detail::latin1ToUtf8(m_bytes.data() + m_offset, nameSize);
    m_offset += nameSize;
    std::vector<Key> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(readKey());
    return QeltList(std::move(name), std::move(keys), m_registry.boundEngine());
}

Value FrameReader::readValue()
{
    return readValue(otherSlot);
}

Value FrameReader::readValue(std::size_t slot)
{
    if (m_depth >= maxNestingDepth)
        throw FormatError("The value is nested too deeply.");
    ++m_depth;
    struct Leave
    {
        int &depth;
        ~Leave() { --depth; }
    } leave { m_depth };

    const std::uint8_t type = readByte();
    switch (type) {
    case nullType:
        return Value();
    case intType:
        return Value(readInt());
    case doubleType:
        return Value(readDouble());
    case boolType:
        return Value(readBool());
    case stringType:
        return m_arena ? readArenaString(slot) : Value(readString());
    case byteListType:
        return Value(readByteList());
    case intListType:
        return Value(readIntList());
    case doubleListType:
        return Value(readDoubleList());
    case boolListType:
        return Value(readBoolList());
    case stringListType:
        return Value(readStringList());
    case listType:
        return Value(readList());
    case mapType:
        return m_arena ? readArenaMap() : Value(readMap());
    case qeltListType:
        return Value(readQeltList());
    default:
        break;
    }
    const RegisteredAdapter *registered = m_registry.findAdapterForTypeId(type);
    if (!registered) {
        throw QeltError("Cannot read, unknown typeId: " + std::to_string(type)
            + ". Did you forget to register an adapter?");
    }
    return registered->adapter->read(*this);
}
