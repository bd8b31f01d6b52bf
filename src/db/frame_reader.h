#pragma once

#include "db/frame.h"
#include "db/key.h"
#include "db/value.h"
#include "db/value_checker.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

class AdapterRegistry;
class BoxCipher;
namespace detail {
class PendingValues;
class RecordShape;
class ValueArena;
} // namespace detail

// Reads frames and values from one byte array, up to a read limit.
// A read that needs more bytes than the limit allows throws RangeError
// "Not enough bytes available.".
class FrameReader
{
public:
    FrameReader(std::span<const std::uint8_t> bytes, const AdapterRegistry &registry);
    FrameReader(std::span<const std::uint8_t> bytes, std::size_t length, const AdapterRegistry &registry);
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // Reads the frame at the current offset, which lies at frameOffset in the
    // file. Returns nullopt when the good data ends here (too short, a length
    // below 8 or past the limit, a CRC that does not match, a value region
    // that is not whole blocks); throws when a frame whose CRC matched cannot
    // be read.
    std::optional<Frame> readFrame(BoxCipher &cipher, std::int64_t frameOffset);

    // Maps read from now on take their storage from the arena (which must
    // outlive the reader, not the maps).
    void useArena(detail::ValueArena *arena) noexcept { m_arena = arena; }
    // Maps in the arena gather their entries on this stack (kept empty
    // between reads, and reused by readers one after another) instead of
    // one of the reader's own.
    void useEntryStack(std::vector<Value> *entries) noexcept { m_entries = entries; }
    // Frames read from now on check their value and keep its plaintext (in
    // plaintexts, which must outlive the reader, not the frames) instead of
    // reading it: the value is read from the source when first asked for.
    // A value the check cannot vouch for is read at once, as without this.
    void usePendingValues(detail::ValueArena *plaintexts, detail::PendingValues *source) noexcept
    {
        m_plaintexts = plaintexts;
        m_pendingSource = source;
    }

    std::size_t offset() const noexcept { return m_offset; }
    std::size_t availableBytes() const noexcept { return m_limit - m_offset; }
    void skip(std::size_t n);
    void limitAvailableBytes(std::size_t n);
    void resetLimit() noexcept { m_limit = m_bytes.size(); }

    // The small reads are inline: a record is mostly made of them.
    std::uint8_t readByte()
    {
        need(1);
        return m_bytes[m_offset++];
    }
    std::uint32_t readUint32()
    {
        need(4);
        std::uint32_t v;
        std::memcpy(&v, m_bytes.data() + m_offset, 4);
        m_offset += 4;
        return v;
    }
    Key readKey();
    Value readValue();

    // Payloads (after the type byte).
    std::int64_t readInt()
    {
        const double v = readDouble();
        // Almost always a whole number well inside the range: no clamping.
        if (v > -9.2e18 && v < 9.2e18)
            return static_cast<std::int64_t>(v);
        return toInt(v);
    }
    double readDouble()
    {
        need(8);
        double v;
        std::memcpy(&v, m_bytes.data() + m_offset, 8);
        m_offset += 8;
        return v;
    }
    bool readBool() { return readByte() != 0; }
    // With no byte count, a uint32 count comes first.
    std::string readString(std::optional<std::size_t> byteCount = std::nullopt);
    ByteList readByteList();
    IntList readIntList();
    DoubleList readDoubleList();
    BoolList readBoolList();
    StringList readStringList();
    Value::List readList();
    ValueMap readMap();
    // A map's n entries whose keys keys reads (at its offset, one after
    // another) and whose values this reader reads, in the arena (as
    // useArena) with the entry stack of this reader, which keys shares.
    Value readKeyedMap(FrameReader &keys, std::size_t n);
    QeltList readQeltList();

private:
    void need(std::size_t n) const
    {
        if (n > m_limit - m_offset)
            throwNotEnoughBytes();
    }
    [[noreturn]] static void throwNotEnoughBytes();
    // Values read at a slot of a map (its entry's key or value) share texts
    // with the values read at the same slot before; others use this one.
    static constexpr std::size_t otherSlot = 63;
    Value readValue(std::size_t slot);
    // Reading into the arena: maps and texts lie in its blocks.
    Value readArenaMap();
    // The entries of a map after its count; with keys, its keys come from there.
    Value readArenaEntries(FrameReader *keys, std::size_t n);
    Value readArenaString(std::size_t slot);
    std::size_t readCount(std::size_t minBytesEach);
    // A count, then that many elements of at least minBytesEach bytes each.
    template <class List, class ReadOne> List readElements(std::size_t minBytesEach, ReadOne readOne);
    static std::int64_t toInt(double value);
    // Keeps the checked plaintext of a value (in the piece kept, of room
    // bytes) as the frame will hold it; returns the size the frame records.
    std::uint32_t keepPlaintext(std::uint8_t *kept, std::size_t plainSize, std::size_t room);
    // The value of a frame from its decrypted region.
    Value readFrameValue(std::span<const std::uint8_t> plaintext);

    std::span<const std::uint8_t> m_bytes;
    const AdapterRegistry &m_registry;
    std::size_t m_offset = 0;
    std::size_t m_limit;
    int m_depth = 0;
    detail::ValueArena *m_arena = nullptr;
    detail::ValueArena *m_plaintexts = nullptr;
    detail::PendingValues *m_pendingSource = nullptr;
    detail::RecordShape *m_shape = nullptr; // of the last record map kept
    detail::RecordLayout m_layout;
    std::vector<Value> m_ownEntries; // see readArenaMap
    std::vector<Value> *m_entries = &m_ownEntries;
    std::vector<std::uint8_t> m_plaintext; // reused for every frame's decrypted value
};
