#pragma once

#include <atomic>
#include <cstddef>

namespace detail {

// A block of memory shared by many values, counted: it goes away with the
// last value that lies in it. Opening a box decodes every record at once;
// taking their storage from a few large blocks instead of one allocation
// each is most of what makes that fast.
class ArenaBlock
{
public:
    // Everything handed out is aligned for any value.
    static constexpr std::size_t alignment = alignof(std::max_align_t);

    static constexpr std::size_t hugePageSize = 2 * 1024 * 1024;

    // A block with room for at least capacity bytes (rounded up to whole
    // huge pages).
    static ArenaBlock *create(std::size_t capacity);
    ArenaBlock(const ArenaBlock &) = delete;
    ArenaBlock &operator=(const ArenaBlock &) = delete;

    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    // Room for n bytes, or null when the block has too little left. The
    // caller takes its reference with retain().
    void *take(std::size_t n) noexcept;

private:
    explicit ArenaBlock(std::size_t capacity)
        : m_capacity(capacity)
    { }
    ~ArenaBlock() = default;
    unsigned char *data() noexcept;

    std::atomic<std::size_t> m_references { 1 };
    std::size_t m_used = 0;
    std::size_t m_capacity;
};

// Hands out storage for values from a run of blocks; used while reading
// many values in one go. Values outlive it: each holds a reference on its
// block. What a value stops using (it was replaced, or grew out of its
// storage) stays garbage in its block until the block's last value is gone.
class ValueArena
{
public:
    // One huge page with the block's header.
    static constexpr std::size_t blockSize = ArenaBlock::hugePageSize - 256;
    // Larger pieces are not worth sharing a block for.
    static constexpr std::size_t maxPieceSize = 32 * 1024;

    ValueArena() = default;
    ~ValueArena();
    ValueArena(const ValueArena &) = delete;
    ValueArena &operator=(const ValueArena &) = delete;

    // Room for n bytes and the block that holds it, with a reference for the
    // caller; null (and no block) when n is above maxPieceSize.
    void *allocate(std::size_t n, ArenaBlock *&block);

private:
    ArenaBlock *m_current = nullptr;
};

} // namespace detail
