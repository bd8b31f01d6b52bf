#include "db/pending_values.h"

#include "db/frame_reader.h"

#include <array>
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

Value PendingValues::build(const std::uint8_t *plaintext, std::size_t size)
{
    FrameReader reader(std::span<const std::uint8_t>(plaintext, size), m_registry);
    reader.useArena(&m_arena);
    return reader.readValue();
}

} // namespace detail
