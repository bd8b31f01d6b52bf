#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AesEngine;

// Holds one box key. Gives the key check value that starts every frame CRC
// (so a frame written under another key fails its check), and encrypts and
// decrypts value regions: a 16-byte IV, then AES-256-CBC with PKCS#7 padding.
// One cipher is not to be used by two threads at once.
class BoxCipher
{
public:
    static constexpr std::size_t ivSize = 16;

    // The key must be exactly 32 bytes; otherwise ArgumentError
    // "The encryption key has to be a 32 byte (256 bit) array.".
    explicit BoxCipher(std::span<const std::uint8_t> key);
    // The same from integers, each of which must be in 0..255.
    explicit BoxCipher(std::span<const int> key);
    ~BoxCipher();
    BoxCipher(BoxCipher &&) noexcept;
    // A cipher of the same key for another thread: one cipher is not to be
    // used by two at once.
    BoxCipher copy() const;
    BoxCipher &operator=(BoxCipher &&) noexcept;

    // CRC-32 of SHA-256(key).
    std::uint32_t keyCheckValue() const noexcept { return m_keyCheckValue; }

    // Bytes that encrypting n plaintext bytes produces (IV included).
    static constexpr std::size_t encryptedSize(std::size_t n) { return ivSize + 16 * (n / 16 + 1); }

    // Writes IV and ciphertext of the n bytes to out; returns encryptedSize(n).
    // RangeError when out has less room than that.
    std::size_t encrypt(const std::uint8_t *plaintext, std::size_t n, std::span<std::uint8_t> out);

    // Decrypts a value region into out (which needs region size − 16 bytes)
    // and returns the plaintext length. ArgumentError "Invalid or corrupted
    // pad block" when the padding is wrong or the region has no whole blocks.
    std::size_t decrypt(std::span<const std::uint8_t> region, std::span<std::uint8_t> out);

    std::array<std::uint8_t, ivSize> generateIv();

private:
    BoxCipher(std::unique_ptr<AesEngine> aes, std::uint32_t keyCheckValue);

    static constexpr std::size_t ivPoolSize = 64 * ivSize;

    std::unique_ptr<AesEngine> m_aes;
    std::uint32_t m_keyCheckValue = 0;
    // IVs are drawn from the secure source in blocks: one call per frame
    // costs more than encrypting a small frame. They need to be unpredictable
    // and unique, not secret.
    std::array<std::uint8_t, ivPoolSize> m_ivPool {};
    std::size_t m_ivPoolUsed = ivPoolSize;
};

// n bytes from the system's cryptographically secure random source.
std::vector<std::uint8_t> randomBytes(std::size_t n);
