/*
 * Reads values on demand out of plaintext kept in memory, either a whole one with build() or a
 * single field of a record map with field(). Plaintext comes in two forms, told apart by the keyed
 * bit in size: a complete encoded value, or just a map's values followed by a pointer to the
 * RecordShape with its keys. The source is reference counted and deletes itself on the last
 * release(). build() hands the shared arena and entry stack to its readers, hence the need for
 * buildLock().
 */
#include "db/pending_values.h"

#include "db/frame_format.h"
#include "db/frame_reader.h"
#include "db/record_shape.h"

#include <array>
#include <cstring>
#include <functional>
#include <span>

namespace detail {

PendingValues *PendingValues::create(const AdapterRegistry &registry)
{
    return new PendingValues(registry);
}

void PendingValues::release(std::size_t n) noexcept
{
    // fetch_sub() returns the count before the subtraction: with 3 references, release(3) gets 3
    // back and deletes. Acquire-release order makes other threads' earlier work visible before the
    // delete.
    if (m_references.fetch_sub(n, std::memory_order_acq_rel) == n)
        delete this;
}

std::mutex &PendingValues::buildLock(const PendingValues *source) noexcept
{
    // Never destroyed: a frame may build its value during the program's exit.
    static auto *const locks = new std::array<std::mutex, 16>;
    // Two sources can land on the same mutex, so a thread holding one of these locks must not ask
    // for another.
    return (*locks)[std::hash<const void *> {}(source) / alignof(PendingValues) % locks->size()];
}

namespace {

RecordShape *shapeOf(const std::uint8_t *plaintext, std::uint32_t size) noexcept
{
    RecordShape *shape;
    // For a size of 0x80000010 the values fill 16 bytes and the pointer is at offset 16, copied
    // out because it may be unaligned.
    std::memcpy(&shape, plaintext + (size & ~PendingValues::keyed), sizeof shape);
    return shape;
}

std::uint32_t countAt(const std::uint8_t *p) noexcept
{
    std::uint32_t n;
    std::memcpy(&n, p, sizeof n);
    return n;
}

// Past one value of kept plaintext. The open's walk vouched for every
// count, length and nesting in it and let through none of the other types,
// so nothing here needs checking again.
const std::uint8_t *skipValue(const std::uint8_t *p) noexcept
{
    using namespace frame_format;
    const std::uint8_t type = *p++;
    switch (type) {
    case intType:
    case doubleType:
        return p + 8;
    case boolType:
        return p + 1;
    case stringType:
    case byteListType:
    case boolListType:
        return p + 4 + countAt(p);
    case intListType:
    case doubleListType:
        // Widened first, as the count times 8 may not fit 32 bits.
        return p + 4 + std::size_t(countAt(p)) * 8;
    case stringListType: {
        const std::uint32_t n = countAt(p);
        p += 4;
        // These strings have a length but no type byte, so skipValue() cannot step over them.
        for (std::uint32_t i = 0; i < n; ++i)
            p += 4 + countAt(p);
        return p;
    }
    case listType:
    case mapType: {
        const std::uint64_t n = std::uint64_t(countAt(p)) * (type == mapType ? 2 : 1);
        p += 4;
        for (std::uint64_t i = 0; i < n; ++i)
            p = skipValue(p);
        return p;
    }
    default:
        return p; // null
    }
}

// Whether the encoded key at p is the text name.
bool isTextKey(const std::uint8_t *p, std::string_view name) noexcept
{
    // An encoded text is a type byte, four length bytes, then the text at offset 5. Lengths are
    // compared first so that memcmp() stays within the key.
    return *p == frame_format::stringType && countAt(p + 1) == name.size()
        && std::memcmp(p + 5, name.data(), name.size()) == 0;
}

} // namespace

std::optional<Value> PendingValues::field(
    const std::uint8_t *plaintext, std::uint32_t size, std::string_view name) const
{
    // Reads one value and stops, without the shared arena that build() uses.
    const auto valueAt = [this](const std::uint8_t *p, const std::uint8_t *end) {
        FrameReader reader(std::span<const std::uint8_t>(p, static_cast<std::size_t>(end - p)), m_registry);
        return std::optional<Value>(reader.readValue());
    };
    if (size & keyed) {
        // The values in the order of the shape's keys.
        const RecordShape &shape = *shapeOf(plaintext, size);
        const std::uint8_t *p = plaintext;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const auto key = shape.key(i);
            if (key.size() == 5 + name.size() && isTextKey(key.data(), name))
                return valueAt(p, plaintext + (size & ~keyed));
            p = skipValue(p);
        }
        return std::nullopt;
    }
    if (!isMap(plaintext, size))
        return std::nullopt;
    const std::uint32_t n = countAt(plaintext + 1);
    const std::uint8_t *p = plaintext + 5;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Tested before p moves past the key.
        const bool found = isTextKey(p, name);
        p = skipValue(p);
        if (found)
            return valueAt(p, plaintext + size);
        p = skipValue(p);
    }
    return std::nullopt;
}

bool PendingValues::isMap(const std::uint8_t *plaintext, std::uint32_t size) noexcept
{
    return (size & keyed) || (size > 0 && plaintext[0] == frame_format::mapType);
}

Value PendingValues::build(const std::uint8_t *plaintext, std::uint32_t size)
{
    if (size & keyed) {
        // The values, each after its key from the shape.
        const RecordShape &shape = *shapeOf(plaintext, size);
        FrameReader values(std::span<const std::uint8_t>(plaintext, size & ~keyed), m_registry);
        values.useArena(&m_arena);
        values.useEntryStack(&m_entries);
        FrameReader keys(shape.bytes(), m_registry);
        keys.useArena(&m_arena);
        keys.useEntryStack(&m_entries);
        return values.readKeyedMap(keys, shape.size());
    }
    FrameReader reader(std::span<const std::uint8_t>(plaintext, size), m_registry);
    reader.useArena(&m_arena);
    reader.useEntryStack(&m_entries);
    return reader.readValue();
}

void PendingValues::releasePlaintext(const std::uint8_t *plaintext, std::uint32_t size) noexcept
{
    // The pointer to the shape lies behind the values in the same plaintext, so it must be read
    // before the arena block is given back.
    if (size & keyed)
        shapeOf(plaintext, size)->release();
    ArenaBlock::holding(plaintext)->release();
}

} // namespace detail
