#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// CRC-32/ISO-HDLC (the CRC of zlib and PNG) in its continuing form: the CRC
// of two pieces run one after the other, the second started from the first's
// result, is the CRC of the two joined. Started from 0 it is the usual CRC-32.
std::uint32_t crc32(const std::uint8_t *data, std::size_t length, std::uint32_t crc = 0) noexcept;

// The same without vector instructions (used where the CPU lacks them).
std::uint32_t crc32Portable(const std::uint8_t *data, std::size_t length, std::uint32_t crc = 0) noexcept;

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length,
    std::uint32_t crc = 0) noexcept
{
    return crc32(bytes.data() + offset, length, crc);
}
