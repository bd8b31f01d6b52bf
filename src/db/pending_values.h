#pragma once

#include "db/value.h"
#include "db/value_arena.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

class AdapterRegistry;

namespace detail {

// What the frames of one open need to build their values later: opening a
// box checks every frame's value (db/value_checker.h) and keeps its
// plaintext, and the value itself is read from it when it is first asked
// for. The values so built share one arena (field names and short texts
// shared between records, as at open), so building is serialised: under
// one of a few mutexes that are never destroyed, picked by the source's
// address, so that a reader that finds the value built meanwhile never
// touches a source that may be gone by then.
class PendingValues
{
public:
    // A source with one reference, for the caller.
    static PendingValues *create(const AdapterRegistry &registry);
    PendingValues(const PendingValues &) = delete;
    PendingValues &operator=(const PendingValues &) = delete;

    void retain(std::size_t n = 1) noexcept { m_references.fetch_add(n, std::memory_order_relaxed); }
    void release(std::size_t n = 1) noexcept;

    // The lock to hold while building a value from the source; it only
    // looks at the address, which may be that of a source gone already.
    static std::mutex &buildLock(const PendingValues *source) noexcept;
    // A value's plaintext as kept: size bytes at plaintext, or with keyed
    // in size, the values of a record map followed by the RecordShape
    // (unaligned) that holds its keys, with a reference.
    static constexpr std::uint32_t keyed = 0x80000000u;

    // Reads the value from its plaintext; the caller holds buildLock().
    // The plaintext passed the checks, so only running out of memory stops it.
    Value build(const std::uint8_t *plaintext, std::uint32_t size);
    // The value under the text key name in a record map's kept plaintext,
    // read on its own without building the record (nullopt when the record
    // has no such key or is no map); the caller holds buildLock().
    std::optional<Value> field(const std::uint8_t *plaintext, std::uint32_t size, std::string_view name) const;
    static bool isMap(const std::uint8_t *plaintext, std::uint32_t size) noexcept;
    // Gives back what kept plaintext holds: its arena block, its shape.
    static void releasePlaintext(const std::uint8_t *plaintext, std::uint32_t size) noexcept;

private:
    explicit PendingValues(const AdapterRegistry &registry)
        : m_registry(registry)
    { }
    ~PendingValues() = default;

    const AdapterRegistry &m_registry;
    std::atomic<std::size_t> m_references { 1 };
    ValueArena m_arena;
    std::vector<Value> m_entries; // see FrameReader::useEntryStack
};

} // namespace detail
