#include "db/value_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace detail {

namespace {

constexpr std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

constexpr std::size_t headerSize = roundUp(sizeof(ArenaBlock), ArenaBlock::alignment);

static_assert(headerSize + ValueArena::blockSize <= ArenaBlock::hugePageSize,
    "an arena block is one huge page, so that a value finds it from its own address");

// What the arena holds on its current block: more than it can hand out.
constexpr std::size_t arenaShare = std::size_t(1) << 40;

// Beyond this many distinct short texts in a block, new ones are no longer
// shared: such texts do not repeat, and looking them up costs time.
constexpr std::size_t maxSharedTexts = 4096;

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

void ArenaBlock::release(std::size_t n) noexcept
{
    if (m_references.fetch_sub(n, std::memory_order_acq_rel) == n) {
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
        ArenaBlock *fresh = ArenaBlock::create(blockSize);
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
