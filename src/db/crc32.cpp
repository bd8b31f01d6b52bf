#include "db/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

// Slicing-by-8: eight tables let the loop take eight bytes per step, which
// keeps the CRC from dominating the time to open a large box.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> t {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t s = 1; s < 8; ++s) {
        for (std::uint32_t i = 0; i < 256; ++i)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
    return t;
}

constexpr auto tables = makeTables();

// The register form: no inversion before or after.
std::uint32_t crc32Sliced(const std::uint8_t *data, std::size_t length, std::uint32_t crc) noexcept
{
    static_assert(std::endian::native == std::endian::little, "the sliced loop reads little-endian words");
    while (length >= 8) {
        std::uint32_t lo;
        std::uint32_t hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= crc;
        crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF]
            ^ tables[4][lo >> 24] ^ tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF]
            ^ tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = (crc >> 8) ^ tables[0][(crc ^ *data++) & 0xFF];
    return crc;
}

#if defined(__x86_64__)

// Carry-less multiplication folds the data 64 bytes at a time into 128 bits
// whose CRC equals that of the data (the constants are x^k mod P for the
// reflected polynomial); the table loop then finishes those 16 bytes and the
// tail. Needs PCLMULQDQ (and SSE4.1), checked at run time.
#define VELMORA_CLMUL __attribute__((target("pclmul,sse4.1")))

VELMORA_CLMUL inline __m128i load(const std::uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

VELMORA_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

VELMORA_CLMUL std::uint32_t crc32Folded(
    const std::uint8_t *data, std::size_t length, std::uint32_t crc) noexcept
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);

    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x0 = fold(x0, k1k2, load(data));
        x1 = fold(x1, k1k2, load(data + 16));
        x2 = fold(x2, k1k2, load(data + 32));
        x3 = fold(x3, k1k2, load(data + 48));
        data += 64;
        length -= 64;
    }
    x0 = fold(x0, k3k4, x1);
    x0 = fold(x0, k3k4, x2);
    x0 = fold(x0, k3k4, x3);
    while (length >= 16) {
        x0 = fold(x0, k3k4, load(data));
        data += 16;
        length -= 16;
    }
    alignas(16) std::uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(folded), x0);
    return crc32Sliced(data, length, crc32Sliced(folded, 16, 0));
}

bool hasClmul() noexcept
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

} // namespace

std::uint32_t crc32(const std::uint8_t *data, std::size_t length, std::uint32_t crc) noexcept
{
#if defined(__x86_64__)
    if (length >= 64 && hasClmul())
        return ~crc32Folded(data, length, ~crc);
#endif
    return ~crc32Sliced(data, length, ~crc);
}

std::uint32_t crc32Portable(const std::uint8_t *data, std::size_t length, std::uint32_t crc) noexcept
{
    return ~crc32Sliced(data, length, ~crc);
}
