#include "db/value_arena.h"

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
    void *memory = ::operator new(headerSize + capacity, std::align_val_t(alignment));
    return new (memory) ArenaBlock(capacity);
}

unsigned char *ArenaBlock::data() noexcept
{
    return reinterpret_cast<unsigned char *>(this) + headerSize;
}

void ArenaBlock::release() noexcept
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~ArenaBlock();
        ::operator delete(static_cast<void *>(this), std::align_val_t(alignment));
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
