#include "db/pending_values.h"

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
    if (m_references.fetch_sub(n, std::memory_order_acq_rel) == n)
        delete this;
}

std::mutex &PendingValues::buildLock(const PendingValues *source) noexcept
{
    // Never destroyed: a frame may build its value during the program's exit.
    static auto *const locks = new std::array<std::mutex, 16>;
    return (*locks)[std::hash<const void *> {}(source) / alignof(PendingValues) % locks->size()];
}

namespace {

RecordShape *shapeOf(const std::uint8_t *plaintext, std::uint32_t size) noexcept
{
    RecordShape *shape;
    std::memcpy(&shape, plaintext + (size & ~PendingValues::keyed), sizeof shape);
    return shape;
}

} // namespace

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
    if (size & keyed)
        shapeOf(plaintext, size)->release();
    ArenaBlock::holding(plaintext)->release();
}

} // namespace detail
