#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace detail {

// A text's bytes in an arena block, and the std::string made of them once
// someone asks for one (the value holding the cell deletes it).
class ArenaText
{
public:
    explicit ArenaText(std::string_view text) noexcept;
    std::string_view view() const noexcept { return { reinterpret_cast<const char *>(this + 1), m_size }; }
    std::atomic<std::string *> made { nullptr };

private:
    std::uint32_t m_size;
};

class KeyShape;
// Gives back a reference on a shape (db/value.cpp, which knows what it holds).
void releaseShape(KeyShape *shape) noexcept;

// A block of memory shared by many values, counted: it goes away with the
// last value that lies in it. Opening a box decodes every record at once;
// taking their storage from a few large blocks instead of one allocation
// each is most of what makes that fast.
class ArenaBlock
{
public:
    // Everything handed out is aligned for any value.
    static constexpr std::size_t alignment = alignof(std::max_align_t);

    // Blocks are multiples of this size and aligned to it (the size of a
    // huge page; they are made of ordinary pages all the same).
    static constexpr std::size_t hugePageSize = 2 * 1024 * 1024;

    // A block with room for at least capacity bytes (rounded up to whole
    // huge pages), aligned to a huge page; with populate, its memory is
    // made at once instead of at first touch.
    static ArenaBlock *create(std::size_t capacity, bool populate = false);
    ArenaBlock(const ArenaBlock &) = delete;
    ArenaBlock &operator=(const ArenaBlock &) = delete;

    // The block of one huge page that holds p (see ValueArena).
    static ArenaBlock *holding(const void *p) noexcept
    {
        return reinterpret_cast<ArenaBlock *>(reinterpret_cast<std::uintptr_t>(p) & ~(hugePageSize - 1));
    }

    void retain(std::size_t n = 1) noexcept { m_references.fetch_add(n, std::memory_order_relaxed); }
    void release(std::size_t n = 1) noexcept;
    // Room for n bytes, or null when the block has too little left.
    void *take(std::size_t n) noexcept;
    // Shrinks the piece at p, taken last with oldSize bytes, to newSize.
    void shrinkLast(void *p, std::size_t oldSize, std::size_t newSize) noexcept;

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

// Hands out storage for values from a run of blocks of one huge page each
// (so that a value finds its block from its own address); used while
// reading many values in one go. Values outlive it: each holds a reference
// on its block. What a value stops using (it was replaced, or grew out of
// its storage) stays garbage in its block until the block's last value is
// gone.
class ValueArena
{
public:
    // One huge page with the block's header.
    static constexpr std::size_t blockSize = ArenaBlock::hugePageSize - 256;
    // Larger pieces are not worth sharing a block for.
    static constexpr std::size_t maxPieceSize = 32 * 1024;
    // Texts up to this size are shared between the values read alongside
    // (they fit std::string's own buffer, so they need no destructor).
    static constexpr std::size_t maxSharedText = 15;

    ValueArena() = default;
    ~ValueArena();
    ValueArena(const ValueArena &) = delete;
    ValueArena &operator=(const ValueArena &) = delete;

    // Room for n bytes and the block that holds it, with a reference for the
    // caller; null (and no block) when n is above maxPieceSize.
    void *allocate(std::size_t n, ArenaBlock *&block);
    // Gives back the end of the piece allocated last (at p, of oldSize
    // bytes), keeping newSize bytes of it.
    void shrinkLast(void *p, std::size_t oldSize, std::size_t newSize) noexcept
    {
        if (m_current)
            m_current->shrinkLast(p, oldSize, newSize);
    }

    // A T built in the arena, with a reference on its block for the caller.
    template <class T, class... Args> T *make(Args &&...args)
    {
        static_assert(sizeof(T) <= maxPieceSize);
        ArenaBlock *block = nullptr;
        void *p = allocate(sizeof(T), block);
        try {
            return new (p) T(std::forward<Args>(args)...);
        } catch (...) {
            block->release();
            throw;
        }
    }

    // A text of at most maxSharedText bytes, shared with every equal text
    // asked for in the same block, with a reference for the caller. Records
    // of one box mostly have the same fields in the same order, so the text
    // asked for at the same slot last time is tried first.
    const std::string *sharedText(std::string_view text, std::size_t slot);
    // The same, but only when the text is shared already (null otherwise):
    // a text found needs no checks, it passed them when it was first read.
    const std::string *knownText(std::string_view text, std::size_t slot);
    // A cell holding the text, with a reference for the caller; null when
    // the text is too large to share a block.
    ArenaText *makeText(std::string_view text);

    // The key shape last made for maps of n entries (null at first), with a
    // reference held by the arena: set it to a new one after releasing it.
    KeyShape *&recentShape(std::size_t n) noexcept { return m_shapes[n % m_shapes.size()]; }

private:
    void retireCurrent() noexcept;

    std::array<KeyShape *, 8> m_shapes {};

    ArenaBlock *m_current = nullptr;
    // References handed out on the current block. The arena holds a large
    // number of them up front and gives back the unused ones when it leaves
    // the block: one atomic step per block instead of one per value.
    std::size_t m_handedOut = 0;
    static constexpr std::size_t slots = 64;
    std::array<const std::string *, slots> m_recent {};
    // The shared texts of the current block.
    std::unordered_map<std::string_view, const std::string *> m_shared;
};

// Lets a standard container or std::allocate_shared take its storage from
// an arena (which need only outlive the allocations, not what they hold).
template <class T> class ArenaAllocator
{
public:
    using value_type = T;

    explicit ArenaAllocator(ValueArena &arena) noexcept
        : m_arena(&arena)
    { }
    template <class U>
    ArenaAllocator(const ArenaAllocator<U> &other) noexcept
        : m_arena(other.m_arena)
    { }

    T *allocate(std::size_t n)
    {
        static_assert(alignof(T) <= ArenaBlock::alignment);
        ArenaBlock *block = nullptr;
        if (void *p = m_arena->allocate(n * sizeof(T), block))
            return static_cast<T *>(p);
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        // The same rule as allocate: what is too large came from the heap.
        if (n * sizeof(T) > ValueArena::maxPieceSize)
            ::operator delete(p);
        else
            ArenaBlock::holding(p)->release();
    }

    friend bool operator==(const ArenaAllocator &a, const ArenaAllocator &b) noexcept
    {
        return a.m_arena == b.m_arena;
    }

private:
    template <class U> friend class ArenaAllocator;
    ValueArena *m_arena;
};

} // namespace detail
