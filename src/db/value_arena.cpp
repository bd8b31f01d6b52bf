#include "db/value_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace detail {

namespace {

constexpr std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

constexpr std::size_t headerSize = roundUp(sizeof(ArenaBlock), ArenaBlock::alignment);

} // namespace

ArenaBlock *ArenaBlock::create(std::size_t capacity)
{
    // Whole huge pages where the system has them: an open fills block after
    // block, and one fault per 2 MiB instead of one per 4 KiB is much of
    // what a first open in a fresh process costs. The advice comes before
    // the first byte is touched.
    const std::size_t size = roundUp(headerSize + capacity, hugePageSize);
    void *memory = std::aligned_alloc(hugePageSize, size);
    if (!memory)
        throw std::bad_alloc();
    ::madvise(memory, size, MADV_HUGEPAGE); // only advice: without it the block works the same
    return new (memory) ArenaBlock(size - headerSize);
}

unsigned char *ArenaBlock::data() noexcept
{
    return reinterpret_cast<unsigned char *>(this) + headerSize;
}

void ArenaBlock::release() noexcept
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~ArenaBlock();
        std::free(static_cast<void *>(this));
    }
}

void *ArenaBlock::take(std::size_t n) noexcept
{
    n = roundUp(n, alignment);
    if (n > m_capacity - m_used)
        return nullptr;
    void *p = data() + m_used;
    m_used += n;
    return p;
}

ValueArena::~ValueArena()
{
    if (m_current)
        m_current->release();
}

void *ValueArena::allocate(std::size_t n, ArenaBlock *&block)
{
    block = nullptr;
    if (n > maxPieceSize)
        return nullptr;
    void *p = m_current ? m_current->take(n) : nullptr;
    if (!p) {
        ArenaBlock *fresh = ArenaBlock::create(blockSize);
        if (m_current)
            m_current->release();
        m_current = fresh;
        p = m_current->take(n);
    }
    m_current->retain();
    block = m_current;
    return p;
}

} // namespace detail
