#include "db/value_checker.h"

#include "db/frame_format.h"
#include "db/record_shape.h"
#include "db/utf8.h"

#include <cmath>
#include <cstring>

using namespace frame_format;

namespace detail {

namespace {

// Most keys are a few bytes: compared inline, not through a call each.
inline bool sameBytes(const std::uint8_t *a, const std::uint8_t *b, std::size_t n) noexcept
{
    if (n >= 8 && n <= 16) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return std::memcmp(a, b, n) == 0;
}

// Each check is at least as strict as the reader's (see FrameReader):
// anything the reader would refuse, the walk refuses too.
class Walk
{
public:
    Walk(const std::uint8_t *p, std::size_t n)
        : m_begin(p)
        , m_p(p)
        , m_end(p + n)
    { }

    // A map at the top, its keys and values noted; any other value as value().
    bool record(const RecordShape *shape, RecordLayout &layout)
    {
        layout.keys.clear();
        layout.values.clear();
        layout.map = m_p != m_end && *m_p == mapType;
        layout.sameKeys = false;
        if (!layout.map)
            return value(0);
        ++m_p;
        std::uint32_t n = 0;
        if (!count(2, n))
            return false;
        layout.sameKeys = shape && shape->size() == n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t *key = m_p;
            if (layout.sameKeys) {
                const auto known = shape->key(i);
                if (known.size() <= available() && sameBytes(m_p, known.data(), known.size()))
                    m_p += known.size();
                else
                    layout.sameKeys = false;
            }
            if (m_p == key && !element(0))
                return false;
            layout.keys.emplace_back(offsetOf(key), static_cast<std::uint32_t>(m_p - key));
            const std::uint8_t *value = m_p;
            if (!element(0))
                return false;
            layout.values.emplace_back(offsetOf(value), static_cast<std::uint32_t>(m_p - value));
        }
        return true;
    }

    bool value(int depth) noexcept
    {
        if (depth >= maxNestingDepth || m_p == m_end)
            return false;
        const std::uint8_t type = *m_p++;
        if (type <= stringType)
            return scalar(type);
        std::uint32_t n = 0;
        switch (type) {
        case byteListType:
        case boolListType:
            return count(1, n) && skip(n);
        case intListType:
            if (!count(8, n))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!wholeNumber())
                    return false;
            }
            return true;
        case doubleListType:
            return count(8, n) && skip(std::size_t(n) * 8);
        case stringListType:
            if (!count(4, n))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!text())
                    return false;
            }
            return true;
        case listType:
            return count(1, n) && elements(n, depth);
        case mapType:
            return count(2, n) && elements(2 * std::uint64_t(n), depth);
        default:
            return false;
        }
    }

private:
    // Null, numbers, bools and texts: what records are mostly made of.
    bool scalar(std::uint8_t type) noexcept
    {
        switch (type) {
        case nullType:
            return true;
        case intType:
            return wholeNumber();
        case doubleType:
            return skip(8);
        case boolType:
            return skip(1);
        default:
            return text();
        }
    }

    // The elements of a list or map, the scalar ones without a call each.
    bool elements(std::uint64_t n, int depth) noexcept
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            if (!element(depth))
                return false;
        }
        return true;
    }

    // One element of a list or map at depth.
    bool element(int depth) noexcept
    {
        if (m_p != m_end && *m_p <= stringType && depth + 1 < maxNestingDepth)
            return scalar(*m_p++);
        return value(depth + 1);
    }

    std::uint32_t offsetOf(const std::uint8_t *p) const noexcept
    {
        return static_cast<std::uint32_t>(p - m_begin);
    }

    std::size_t available() const noexcept { return static_cast<std::size_t>(m_end - m_p); }

    bool skip(std::size_t n) noexcept
    {
        if (n > available())
            return false;
        m_p += n;
        return true;
    }

    // The reader's element count: refused when the elements cannot fit.
    bool count(std::size_t minBytesEach, std::uint32_t &n) noexcept
    {
        if (available() < 4)
            return false;
        std::memcpy(&n, m_p, 4);
        m_p += 4;
        return n <= available() / minBytesEach;
    }

    // An int is stored as a double; the reader refuses NaN and infinities.
    bool wholeNumber() noexcept
    {
        if (available() < 8)
            return false;
        double v;
        std::memcpy(&v, m_p, 8);
        m_p += 8;
        return std::isfinite(v);
    }

    bool text() noexcept
    {
        std::uint32_t n;
        if (!count(1, n))
            return false;
        // Most texts of a record are field names and words in ASCII: eight
        // bytes at a time, and the full check only for the others.
        std::uint64_t high = 0;
        std::uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, m_p + i, 8);
            high |= word;
        }
        for (; i < n; ++i)
            high |= m_p[i];
        if ((high & 0x8080808080808080ULL) != 0 && !isValidUtf8(m_p, n))
            return false;
        m_p += n;
        return true;
    }

    const std::uint8_t *m_begin;
    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

} // namespace

bool ValueChecker::readable(const std::uint8_t *plaintext, std::size_t size) noexcept
{
    return Walk(plaintext, size).value(0);
}

bool ValueChecker::readableRecord(
    const std::uint8_t *plaintext, std::size_t size, const RecordShape *shape, RecordLayout &layout)
{
    return Walk(plaintext, size).record(shape, layout);
}

} // namespace detail
