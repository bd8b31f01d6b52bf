#include "db/value_checker.h"

#include "db/frame_format.h"
#include "db/utf8.h"

#include <cmath>
#include <cstring>

using namespace frame_format;

namespace detail {

namespace {

// Each check is at least as strict as the reader's (see FrameReader):
// anything the reader would refuse, the walk refuses too.
class Walk
{
public:
    Walk(const std::uint8_t *p, std::size_t n)
        : m_p(p)
        , m_end(p + n)
    { }

    bool value(int depth) noexcept
    {
        if (depth >= maxNestingDepth || m_p == m_end)
            return false;
        std::uint32_t n = 0;
        switch (*m_p++) {
        case nullType:
            return true;
        case intType:
            return wholeNumber();
        case doubleType:
            return skip(8);
        case boolType:
            return skip(1);
        case stringType:
            return text();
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
            if (!count(1, n))
                return false;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!value(depth + 1))
                    return false;
            }
            return true;
        case mapType:
            if (!count(2, n))
                return false;
            for (std::uint64_t i = 0; i < 2 * std::uint64_t(n); ++i) {
                if (!value(depth + 1))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

private:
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
        // Most texts of a record are short field names and words in ASCII:
        // no call into the full check for them.
        bool ascii = n <= 16;
        if (ascii) {
            std::uint8_t high = 0;
            for (std::uint32_t i = 0; i < n; ++i)
                high |= m_p[i];
            ascii = high < 0x80;
        }
        if (!ascii && !isValidUtf8(m_p, n))
            return false;
        m_p += n;
        return true;
    }

    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

} // namespace

bool ValueChecker::readable(const std::uint8_t *plaintext, std::size_t size) noexcept
{
    return Walk(plaintext, size).value(0);
}

} // namespace detail
