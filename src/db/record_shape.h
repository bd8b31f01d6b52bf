#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace detail {

// The encoded keys of a record map, in order, shared by the records read
// after it that have the same keys: their plaintext is kept without the
// keys (for the message store's records, about half their bytes).
class RecordShape
{
public:
    // Where each key lies in plaintext (offset, length); one reference, for
    // the caller. The keys must have passed the value check.
    static RecordShape *create(
        const std::uint8_t *plaintext, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &keys);
    RecordShape(const RecordShape &) = delete;
    RecordShape &operator=(const RecordShape &) = delete;

    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    std::size_t size() const noexcept { return m_ends.size(); }
    // All keys' bytes, one after another.
    std::span<const std::uint8_t> bytes() const noexcept { return m_bytes; }
    std::span<const std::uint8_t> key(std::size_t i) const noexcept
    {
        const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return { m_bytes.data() + begin, m_ends[i] - begin };
    }

private:
    RecordShape() = default;
    ~RecordShape() = default;

    std::atomic<std::size_t> m_references { 1 };
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint32_t> m_ends;
};

} // namespace detail
