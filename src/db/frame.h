#pragma once

#include "db/key.h"
#include "db/value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace detail {
class PendingValues;
}

// One record of a box file, and the value the index holds for each key.
//
// A frame read at open may hold its value's checked plaintext instead of
// the value: value() reads it at the first call (from any thread; the
// build is serialised) and gives back the plaintext's memory.
struct Frame
{
    Key key;
    bool deleted = false; // a deletion frame carries only its key
    std::optional<std::uint32_t> length; // bytes in the file, once written or read
    std::int64_t offset = -1; // position in the box file; -1 while not on disk

    Frame(Key k, Value v)
        : key(std::move(k))
        , m_value(std::move(v))
    { }
    // A frame whose value is built from plaintext (size bytes in a value
    // arena block) when first asked for. Takes over a reference on the
    // plaintext's block and one on the source.
    Frame(Key k, const std::uint8_t *plaintext, std::uint32_t size, detail::PendingValues *source) noexcept
        : key(std::move(k))
        , m_plaintext(plaintext)
        , m_plaintextSize(size)
        , m_source(source)
    { }
    static Frame deletedFrame(Key k)
    {
        Frame f(std::move(k), Value());
        f.deleted = true;
        return f;
    }
    // A copy holds the value built.
    Frame(const Frame &other);
    Frame(Frame &&other) noexcept;
    Frame &operator=(const Frame &) = delete;
    Frame &operator=(Frame &&) = delete;
    ~Frame()
    {
        if (m_plaintext.load(std::memory_order_relaxed))
            dropPlaintext();
    }

    // Null in a deletion frame.
    const Value &value() const
    {
        if (m_plaintext.load(std::memory_order_acquire)) [[unlikely]]
            return buildValue(true);
        return m_value;
    }
    // A top-level field of a record map (nullopt when there is no such text
    // key or the value is no map). A value still kept as plaintext stays so:
    // a filter over many records reads only what it tests, and builds the
    // values of the records it keeps.
    std::optional<Value> field(std::string_view name) const;
    bool isMap() const;
    // False while the value is still only plaintext.
    bool valueBuilt() const noexcept { return m_plaintext.load(std::memory_order_acquire) == nullptr; }
    // Builds the value ahead of its first read (db/value_warm_up.h); unlike
    // value(), not counted in firstReadBuilds().
    void buildAhead() const
    {
        if (!valueBuilt())
            buildValue(false);
    }
    // How many values value() has built in this process so far: a reader
    // that builds values waits for every build from the same source, so a
    // thread building ahead steps aside while this count moves.
    static std::uint64_t firstReadBuilds() noexcept;

    // "Frame(key: …, value: …, length: …, offset: …)" or "Frame.deleted(key: …, length: …)".
    std::string toString() const;

    // The offset is not compared: it says where a frame lies, not what it is.
    friend bool operator==(const Frame &a, const Frame &b)
    {
        return a.key == b.key && a.value() == b.value() && a.length == b.length && a.deleted == b.deleted;
    }

private:
    const Value &buildValue(bool firstRead) const;
    void dropPlaintext() noexcept;

    mutable Value m_value;
    mutable std::atomic<const std::uint8_t *> m_plaintext { nullptr };
    std::uint32_t m_plaintextSize = 0;
    // Stays set after the build, but is used only while m_plaintext is.
    detail::PendingValues *m_source = nullptr;
};

// The index, the pending transactions and the file tasks share frames: a
// compaction moves a frame by updating its offset wherever it is held.
using FramePtr = std::shared_ptr<Frame>;
