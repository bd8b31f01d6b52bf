#include "db/pending_values.h"

#include "db/frame_format.h"
#include "db/frame_reader.h"
#include "db/record_shape.h"
#include "db/value_checker.h"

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
    std::span<const std::uint8_t> bytes(plaintext, size);
    if (size & keyed) {
        // The map's type byte and count, then each key from the shape
        // before its value.
        const RecordShape &shape = *shapeOf(plaintext, size);
        const std::size_t valuesSize = size & ~keyed;
        const auto n = static_cast<std::uint32_t>(shape.size());
        m_record.resize(5 + shape.keyBytes() + valuesSize);
        std::uint8_t *out = m_record.data();
        *out++ = frame_format::mapType;
        std::memcpy(out, &n, 4);
        out += 4;
        std::size_t at = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto key = shape.key(i);
            std::memcpy(out, key.data(), key.size());
            out += key.size();
            const std::size_t length = ValueChecker::valueSize(plaintext + at, valuesSize - at);
            std::memcpy(out, plaintext + at, length);
            out += length;
            at += length;
        }
        bytes = m_record;
    }
    FrameReader reader(bytes, m_registry);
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
