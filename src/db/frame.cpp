/*
 * Builds a frame's value from its plaintext on demand while other threads may read the same frame.
 * A non-null m_plaintext means the value is still pending; null means m_value can be read without
 * a lock. Readers test the pointer first without the lock, then again under the source's build
 * lock, since another thread may have finished the build in between.
 */
#include "db/frame.h"

#include "db/pending_values.h"
#include "db/value_arena.h"

#include <mutex>

namespace {

std::atomic<std::uint64_t> firstReadBuildCount { 0 };

} // namespace

// Calling value() builds a pending value in other too, so the copy has no plaintext and owes no
// references.
Frame::Frame(const Frame &other)
    : key(other.key)
    , deleted(other.deleted)
    , length(other.length)
    , offset(other.offset)
    , m_value(other.value())
{ }

Frame::Frame(Frame &&other) noexcept
    : key(std::move(other.key))
    , deleted(other.deleted)
    , length(other.length)
    , offset(other.offset)
    , m_value(std::move(other.m_value))
    , m_plaintext(other.m_plaintext.exchange(nullptr, std::memory_order_relaxed))
    , m_plaintextSize(other.m_plaintextSize)
    , m_source(other.m_source)
{ }

std::uint64_t Frame::firstReadBuilds() noexcept
{
    return firstReadBuildCount.load(std::memory_order_relaxed);
}

const Value &Frame::buildValue(bool firstRead) const
{
    // Counted before waiting for the lock, so a call that then finds the value already built
    // counts too.
    if (firstRead)
        firstReadBuildCount.fetch_add(1, std::memory_order_relaxed);
    const std::uint8_t *plaintext;
    {
        const std::lock_guard lock(detail::PendingValues::buildLock(m_source));
        plaintext = m_plaintext.load(std::memory_order_relaxed);
        if (!plaintext)
            return m_value; // another thread built it while this one waited
        m_value = m_source->build(plaintext, m_plaintextSize);
        // Stored after m_value is assigned: the release pairs with the acquire loads, so a thread
        // that sees null also sees the complete value.
        m_plaintext.store(nullptr, std::memory_order_release);
    }
    // Outside the lock: the source may go with its last reference.
    detail::PendingValues::releasePlaintext(plaintext, m_plaintextSize);
    // Only the thread that cleared m_plaintext gets here, so each reference is given back once.
    m_source->release();
    return m_value;
}

std::optional<Value> Frame::field(std::string_view name) const
{
    if (m_plaintext.load(std::memory_order_acquire)) {
        // Under the build lock: a thread building the value meanwhile gives
        // the plaintext back.
        const std::lock_guard lock(detail::PendingValues::buildLock(m_source));
        if (const std::uint8_t *plaintext = m_plaintext.load(std::memory_order_relaxed))
            return m_source->field(plaintext, m_plaintextSize, name);
    }
    // Reached only once the plaintext is gone, so m_value no longer changes.
    const auto *map = m_value.getIf<ValueMap>();
    const Value *found = map ? map->find(name) : nullptr;
    return found ? std::optional<Value>(*found) : std::nullopt;
}

bool Frame::isMap() const
{
    if (m_plaintext.load(std::memory_order_acquire)) {
        const std::lock_guard lock(detail::PendingValues::buildLock(m_source));
        if (const std::uint8_t *plaintext = m_plaintext.load(std::memory_order_relaxed))
            return detail::PendingValues::isMap(plaintext, m_plaintextSize);
    }
    return m_value.is<ValueMap>();
}

void Frame::dropPlaintext() noexcept
{
    // Needs no lock: it runs from the destructor, when no other thread may still use the frame.
    detail::PendingValues::releasePlaintext(m_plaintext.load(std::memory_order_relaxed), m_plaintextSize);
    m_source->release();
}

std::string Frame::toString() const
{
    const std::string len = length ? std::to_string(*length) : "null";
    if (deleted)
        return "Frame.deleted(key: " + key.toString() + ", length: " + len + ")";
    // Printing a frame whose value is pending builds that value and counts as a first read.
    return "Frame(key: " + key.toString() + ", value: " + value().toString() + ", length: " + len
        + ", offset: " + std::to_string(offset) + ")";
}
