#include "utf8.h"

#include <cstring>

namespace detail {

bool isValidUtf8(const std::uint8_t *s, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n) {
        // Most message text is ASCII: skip it eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace {

// Decodes one code point; invalid bytes stand for themselves.
std::uint32_t decodeAt(std::string_view s, std::size_t &i) noexcept
{
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return c;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    i += extra + 1;
    return cp;
}

std::uint32_t firstUtf16Unit(std::uint32_t cp) noexcept
{
    return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
}

} // namespace

int compareUtf16(std::string_view a, std::string_view b) noexcept
{
    // UTF-8 byte order equals code point order, which differs from UTF-16
    // order only between supplementary characters and U+E000..U+FFFF: find
    // the first differing code point and compare it as UTF-16.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint32_t ca = decodeAt(a, i);
        const std::uint32_t cb = decodeAt(b, j);
        if (ca == cb)
            continue;
        const std::uint32_t ua = firstUtf16Unit(ca);
        const std::uint32_t ub = firstUtf16Unit(cb);
        if (ua != ub)
            return ua < ub ? -1 : 1;
        return ca < cb ? -1 : 1; // same high surrogate: low surrogates follow code point order
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::string latin1ToUtf8(const std::uint8_t *data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool utf8ToLatin1(std::string_view text, std::string &out)
{
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = decodeAt(text, i);
        if (cp > 0xFF)
            return false;
        out.push_back(static_cast<char>(cp));
    }
    return true;
}

} // namespace detail
