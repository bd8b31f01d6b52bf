#include "db/utf8.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace detail {

namespace {

// Checks one character at i; returns the index after it, or 0 when invalid.
inline std::size_t validCharEnd(const std::uint8_t *s, std::size_t n, std::size_t i) noexcept
{
    const std::uint8_t c = s[i];
    if (c < 0x80)
        return i + 1;
    if (c < 0xC2)
        return 0; // a continuation byte or an overlong two-byte form
    if (c < 0xE0)
        return i + 1 < n && (s[i + 1] & 0xC0) == 0x80 ? i + 2 : 0;
    if (c < 0xF0) {
        if (i + 2 >= n)
            return 0;
        const std::uint8_t c1 = s[i + 1];
        if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80)
            return 0;
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0; // overlong, or a surrogate
        return i + 3;
    }
    if (c < 0xF5) {
        if (i + 3 >= n)
            return 0;
        const std::uint8_t c1 = s[i + 1];
        if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80)
            return 0;
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0; // overlong, or past U+10FFFF
        return i + 4;
    }
    return 0;
}

} // namespace

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Validation a vector at a time with byte shuffles as table lookups: each
// byte is classified together with the one before it by three 16-entry
// tables whose entries are sets of error flags (a pair is wrong when all
// three lookups share a flag); lead bytes of three- and four-byte forms
// demand continuation bytes two and three places on. Runs of ASCII are
// skipped whole. Two widths: 32 bytes with AVX2, else 16 with SSSE3
// (pshufb), chosen at run time.

constexpr std::uint8_t tooShort
    = 1 << 0; // a lead or ASCII byte where a continuation must be, or a lead followed by one
constexpr std::uint8_t tooLong = 1 << 1; // ASCII followed by a continuation
constexpr std::uint8_t overlong3 = 1 << 2; // E0 followed by 80..9F
constexpr std::uint8_t tooLarge = 1 << 3; // F4 followed by 90..BF, or F5..FF
constexpr std::uint8_t surrogate = 1 << 4; // ED followed by A0..BF
constexpr std::uint8_t overlong2 = 1 << 5; // C0 or C1
constexpr std::uint8_t tooLarge1000 = 1 << 6; // F5..FF followed by 80..8F
constexpr std::uint8_t overlong4 = 1 << 6; // F0 followed by 80..8F
constexpr std::uint8_t twoConts = 1 << 7; // two continuations (allowed only where a long form needs them)
constexpr std::uint8_t carry = tooShort | tooLong | twoConts;

// By the high nibble of the first byte of a pair.
alignas(16) constexpr std::uint8_t byte1HighTable[16] = { tooLong, tooLong, tooLong, tooLong, tooLong,
    tooLong, tooLong, tooLong, twoConts, twoConts, twoConts, twoConts, tooShort | overlong2, tooShort,
    tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4 };
// By the low nibble of the first byte.
alignas(16) constexpr std::uint8_t byte1LowTable[16] = { carry | overlong3 | overlong2 | overlong4,
    carry | overlong2, carry, carry, carry | tooLarge, carry | tooLarge | tooLarge1000,
    carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
    carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000,
    carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000 | surrogate,
    carry | tooLarge | tooLarge1000, carry | tooLarge | tooLarge1000 };
// By the high nibble of the second byte.
alignas(16) constexpr std::uint8_t byte2HighTable[16] = { tooShort, tooShort, tooShort, tooShort, tooShort,
    tooShort, tooShort, tooShort, tooLong | overlong2 | twoConts | overlong3 | tooLarge1000 | overlong4,
    tooLong | overlong2 | twoConts | overlong3 | tooLarge,
    tooLong | overlong2 | twoConts | surrogate | tooLarge,
    tooLong | overlong2 | twoConts | surrogate | tooLarge, tooShort, tooShort, tooShort, tooShort };

#define VELMORA_SSSE3 __attribute__((target("ssse3"), always_inline))
#define VELMORA_AVX2 __attribute__((target("avx2"), always_inline))

// --- 16 bytes at a time ---

VELMORA_SSSE3 inline __m128i table128(const std::uint8_t *table)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(table));
}

VELMORA_SSSE3 inline __m128i highNibbles(__m128i v)
{
    return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

VELMORA_SSSE3 inline __m128i blockErrors(__m128i input, __m128i previous)
{
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i byte1High = _mm_shuffle_epi8(table128(byte1HighTable), highNibbles(prev1));
    const __m128i byte1Low
        = _mm_shuffle_epi8(table128(byte1LowTable), _mm_and_si128(prev1, _mm_set1_epi8(0x0F)));
    const __m128i byte2High = _mm_shuffle_epi8(table128(byte2HighTable), highNibbles(input));
    const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);

    // Continuations two and three places after a three- or four-byte lead.
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    const __m128i isThird = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i isFourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must23
        = _mm_and_si128(_mm_or_si128(isThird, isFourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must23, special);
}

// Non-zero where the block's last bytes start a form that needs more bytes.
VELMORA_SSSE3 inline __m128i incompleteAtEnd(__m128i input)
{
    const __m128i limits = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm_subs_epu8(input, limits);
}

// What validation carries from one block to the next.
struct Utf8State128
{
    __m128i error;
    __m128i previous;
    __m128i previousIncomplete;
};

VELMORA_SSSE3 inline void checkBlock(Utf8State128 &state, __m128i input)
{
    if (_mm_movemask_epi8(input) == 0) {
        state.error = _mm_or_si128(state.error, state.previousIncomplete);
        state.previousIncomplete = _mm_setzero_si128();
    } else {
        state.error = _mm_or_si128(state.error, blockErrors(input, state.previous));
        state.previousIncomplete = incompleteAtEnd(input);
    }
    state.previous = input;
}

__attribute__((target("ssse3"))) bool isValidUtf8Ssse3(const std::uint8_t *s, std::size_t n) noexcept
{
    Utf8State128 state { _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128() };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        checkBlock(state, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    if (i < n && n >= 32) {
        // The last 16 bytes as one block, after the 16 before them: bytes
        // looked at twice give the same answer, and no copy is needed.
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 32));
        state.previous = before;
        state.previousIncomplete = incompleteAtEnd(before);
        checkBlock(state, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16)));
    } else if (i < n) {
        // The tail, padded with ASCII zeros: a form cut off by the end shows
        // as too short.
        alignas(16) std::uint8_t tail[16] = {};
        std::memcpy(tail, s + i, n - i);
        checkBlock(state, _mm_load_si128(reinterpret_cast<const __m128i *>(tail)));
    }
    const __m128i error = _mm_or_si128(state.error, state.previousIncomplete);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

// --- 32 bytes at a time: the same, lane by lane ---

VELMORA_AVX2 inline __m256i table256(const std::uint8_t *table)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table)));
}

VELMORA_AVX2 inline __m256i highNibbles(__m256i v)
{
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

VELMORA_AVX2 inline __m256i blockErrors(__m256i input, __m256i previous)
{
    // The 16 bytes before each lane: the shifts work within lanes.
    const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
    const __m256i byte1High = _mm256_shuffle_epi8(table256(byte1HighTable), highNibbles(prev1));
    const __m256i byte1Low
        = _mm256_shuffle_epi8(table256(byte1LowTable), _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
    const __m256i byte2High = _mm256_shuffle_epi8(table256(byte2HighTable), highNibbles(input));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);

    const __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
    const __m256i isThird = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i isFourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must23
        = _mm256_and_si256(_mm256_or_si256(isThird, isFourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must23, special);
}

VELMORA_AVX2 inline __m256i incompleteAtEnd(__m256i input)
{
    const __m256i limits = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
        static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(input, limits);
}

struct Utf8State256
{
    __m256i error;
    __m256i previous;
    __m256i previousIncomplete;
};

VELMORA_AVX2 inline void checkBlock(Utf8State256 &state, __m256i input)
{
    if (_mm256_movemask_epi8(input) == 0) {
        state.error = _mm256_or_si256(state.error, state.previousIncomplete);
        state.previousIncomplete = _mm256_setzero_si256();
    } else {
        state.error = _mm256_or_si256(state.error, blockErrors(input, state.previous));
        state.previousIncomplete = incompleteAtEnd(input);
    }
    state.previous = input;
}

__attribute__((target("avx2"))) bool isValidUtf8Avx2(const std::uint8_t *s, std::size_t n) noexcept
{
    Utf8State256 state { _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256() };
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        checkBlock(state, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i)));
    if (i < n && n >= 64) {
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + n - 64));
        state.previous = before;
        state.previousIncomplete = incompleteAtEnd(before);
        checkBlock(state, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + n - 32)));
    } else if (i < n) {
        alignas(32) std::uint8_t tail[32] = {};
        std::memcpy(tail, s + i, n - i);
        checkBlock(state, _mm256_load_si256(reinterpret_cast<const __m256i *>(tail)));
    }
    const __m256i error = _mm256_or_si256(state.error, state.previousIncomplete);
    return _mm256_testz_si256(error, error) != 0;
}

} // namespace

#endif

std::vector<Utf8Validator> utf8Validators()
{
    std::vector<Utf8Validator> validators;
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        validators.push_back(isValidUtf8Avx2);
    if (__builtin_cpu_supports("ssse3"))
        validators.push_back(isValidUtf8Ssse3);
#endif
    validators.push_back(isValidUtf8Portable);
    return validators;
}

namespace {

// Short texts (map keys, mostly) are plain ASCII: telling so takes a few
// overlapping word loads, less than setting up the vector check.
bool isShortAscii(const std::uint8_t *s, std::size_t n) noexcept
{
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    const auto word = [s](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, s + at, 8);
        return w;
    };
    if (n > 32)
        return false;
    if (n >= 8) {
        std::uint64_t bits = word(0) | word(n - 8);
        if (n > 16)
            bits |= word(8) | word(n - 16);
        return (bits & highBits) == 0;
    }
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        bits |= s[i];
    return bits < 0x80;
}

} // namespace

bool isValidUtf8(const std::uint8_t *s, std::size_t n) noexcept
{
    if (isShortAscii(s, n))
        return true;
    static const Utf8Validator fastest = [] {
#if defined(__x86_64__) || defined(__i386__)
        if (__builtin_cpu_supports("avx2"))
            return isValidUtf8Avx2;
        if (__builtin_cpu_supports("ssse3"))
            return isValidUtf8Ssse3;
#endif
        return isValidUtf8Portable;
    }();
    return fastest(s, n);
}

bool isValidUtf8Portable(const std::uint8_t *s, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        if (s[i] < 0x80) {
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            while (i < n && s[i] < 0x80)
                ++i;
            continue;
        }
        i = validCharEnd(s, n, i);
        if (i == 0)
            return false;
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
