#include "db/value_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace detail {

namespace {

constexpr std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef MADV_POPULATE_WRITE
constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
constexpr int populateWrite = 23; // Linux 5.14; older kernels refuse it
#endif

constexpr std::size_t headerSize = roundUp(sizeof(ArenaBlock), ArenaBlock::alignment);

static_assert(headerSize + ValueArena::blockSize <= ArenaBlock::hugePageSize,
    "an arena block is one huge page, so that a value finds it from its own address");

// What the arena holds on its current block: more than it can hand out.
constexpr std::size_t arenaShare = std::size_t(1) << 40;

// Beyond this many distinct short texts in a block, new ones are no longer
// shared: such texts do not repeat, and looking them up costs time.
constexpr std::size_t maxSharedTexts = 4096;

// Blocks given back, kept for the next ones made: their pages are there
// already, while fresh ones cost the kernel a fault and a cleared page each,
// which is most of what reopening a box in the same process costs. At most
// about as much as a large box holds; beyond it, blocks go back to the system.
class BlockCache
{
public:
#ifdef VELMORA_ADDRESS_SANITIZER
    // The address sanitizer is to see a value used after its block is gone.
    static constexpr std::size_t maxBlocks = 0;
#else
    static constexpr std::size_t maxBlocks = 128;
#endif

    static BlockCache &instance()
    {
        // Never destroyed: a value may give its block back during the
        // program's exit, after any destructor of this.
        static BlockCache *const cache = new BlockCache;
        return *cache;
    }
    void *take() noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_count == 0)
            return nullptr;
        return m_blocks[--m_count];
    }
    bool keep(void *block) noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_count == maxBlocks)
            return false;
        m_blocks[m_count++] = block;
        return true;
    }

private:
    std::mutex m_mutex;
    std::array<void *, maxBlocks + 1> m_blocks {};
    std::size_t m_count = 0;
};

} // namespace

ArenaBlock *ArenaBlock::create(std::size_t capacity, bool populate)
{
    const std::size_t size = roundUp(headerSize + capacity, hugePageSize);
    if (size == hugePageSize) {
        if (void *kept = BlockCache::instance().take())
            return new (kept) ArenaBlock(size - headerSize);
    }
    void *memory = std::aligned_alloc(hugePageSize, size);
    if (!memory)
        throw std::bad_alloc();
    // Pages of a block that will be filled are made in one call, not one
    // fault each. No huge pages: where memory is fragmented (a desktop whose
    // page cache fills it), the kernel compacts memory to make one, which
    // cost an open far more than the faults it saves.
    if (populate)
        ::madvise(memory, size, populateWrite); // only advice: without it the pages come at first touch
    return new (memory) ArenaBlock(size - headerSize);
}

unsigned char *ArenaBlock::data() noexcept
{
    return reinterpret_cast<unsigned char *>(this) + headerSize;
}

void ArenaBlock::release(std::size_t n) noexcept
{
    if (m_references.fetch_sub(n, std::memory_order_acq_rel) == n) {
        const bool standard = headerSize + m_capacity == hugePageSize;
        this->~ArenaBlock();
        if (!standard || !BlockCache::instance().keep(this))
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

void ArenaBlock::shrinkLast(void *p, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto *piece = static_cast<unsigned char *>(p);
    if (piece + roundUp(oldSize, alignment) == data() + m_used && newSize <= oldSize)
        m_used = static_cast<std::size_t>(piece - data()) + roundUp(newSize, alignment);
}

ValueArena::~ValueArena()
{
    for (KeyShape *shape : m_shapes) {
        if (shape)
            releaseShape(shape);
    }
    retireCurrent();
}

void ValueArena::retireCurrent() noexcept
{
    m_recent.fill(nullptr);
    m_shared.clear();
    if (m_current) {
        // Leaves exactly the references its values hold.
        m_current->release(arenaShare - m_handedOut);
        m_current = nullptr;
    }
    m_handedOut = 0;
}

void *ValueArena::allocate(std::size_t n, ArenaBlock *&block)
{
    block = nullptr;
    if (n > maxPieceSize)
        return nullptr;
    void *p = m_current ? m_current->take(n) : nullptr;
    if (!p) {
        // The arena that filled a block will likely fill the next one too.
        ArenaBlock *fresh = ArenaBlock::create(blockSize, m_current != nullptr);
        fresh->retain(arenaShare - 1);
        retireCurrent();
        m_current = fresh;
        p = m_current->take(n);
    }
    ++m_handedOut;
    block = m_current;
    return p;
}

static_assert(sizeof(ArenaText) % alignof(std::string *) == 0);

ArenaText::ArenaText(std::string_view text) noexcept
    : m_size(static_cast<std::uint32_t>(text.size()))
{
    std::memcpy(reinterpret_cast<char *>(this + 1), text.data(), text.size());
}

ArenaText *ValueArena::makeText(std::string_view text)
{
    ArenaBlock *block = nullptr;
    void *p = allocate(sizeof(ArenaText) + text.size(), block);
    return p ? new (p) ArenaText(text) : nullptr;
}

const std::string *ValueArena::knownText(std::string_view text, std::size_t slot)
{
    const std::string *&recent = m_recent[slot % slots];
    if (recent && std::string_view(*recent) == text) {
        ++m_handedOut;
        return recent;
    }
    if (const auto found = m_shared.find(text); found != m_shared.end()) {
        ++m_handedOut;
        recent = found->second;
        return recent;
    }
    return nullptr;
}

const std::string *ValueArena::sharedText(std::string_view text, std::size_t slot)
{
    if (const std::string *known = knownText(text, slot))
        return known;
    // make() may move to a fresh block, which forgets the texts of the old one.
    const std::string *made = make<std::string>(text);
    if (m_shared.size() < maxSharedTexts)
        m_shared.emplace(std::string_view(*made), made);
    m_recent[slot % slots] = made;
    return made;
}

} // namespace detail
