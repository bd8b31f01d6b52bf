/*
 * Encrypts and decrypts value regions with an AesEngine that holds the key, and derives a check
 * value from that key when it is built. encrypt() lays out a fresh IV followed by the padded
 * ciphertext, and decrypt() takes that same layout apart and checks the padding. The padding check
 * is no proof of integrity: altered data can still end in a valid pad. Both the engine's contexts
 * and the IV pool change during use, so each thread needs its own copy().
 */
#include "db/box_cipher.h"

#include "db/aes_engine.h"
#include "db/crc32.h"
#include "db/db_errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

constexpr const char *keyMessage = "The encryption key has to be a 32 byte (256 bit) array.";
constexpr const char *padMessage = "Invalid or corrupted pad block";

std::uint32_t checkValueOf(const std::array<std::uint8_t, AesEngine::keySize> &key)
{
    std::uint8_t digest[32];
    unsigned int digestLength = 0;
    if (!EVP_Digest(key.data(), key.size(), digest, &digestLength, EVP_sha256(), nullptr)
        || digestLength != 32)
        throw std::runtime_error("BoxCipher: SHA-256 failed");
    // The CRC runs over the 32 raw digest bytes, so the key itself never enters it directly.
    const std::uint32_t value = crc32(digest, sizeof digest);
    OPENSSL_cleanse(digest, sizeof digest);
    return value;
}

} // namespace

BoxCipher::BoxCipher(std::span<const std::uint8_t> key)
{
    if (key.size() != AesEngine::keySize)
        throw ArgumentError(keyMessage);
    std::array<std::uint8_t, AesEngine::keySize> copy;
    std::memcpy(copy.data(), key.data(), copy.size());
    m_aes = std::make_unique<AesEngine>(copy);
    m_keyCheckValue = checkValueOf(copy);
    // The engine has its own copy of the key by now, so this temporary one is wiped.
    OPENSSL_cleanse(copy.data(), copy.size());
}

BoxCipher::BoxCipher(std::span<const int> key)
{
    if (key.size() != AesEngine::keySize)
        throw ArgumentError(keyMessage);
    std::array<std::uint8_t, AesEngine::keySize> copy;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The cast below would silently wrap such numbers, turning 256 into 0 and -1 into 255, and
        // so accept a different key.
        if (key[i] < 0 || key[i] > 255)
            throw ArgumentError(keyMessage);
        copy[i] = static_cast<std::uint8_t>(key[i]);
    }
    m_aes = std::make_unique<AesEngine>(copy);
    m_keyCheckValue = checkValueOf(copy);
    OPENSSL_cleanse(copy.data(), copy.size());
}

BoxCipher::BoxCipher(std::unique_ptr<AesEngine> aes, std::uint32_t keyCheckValue)
    : m_aes(std::move(aes))
    , m_keyCheckValue(keyCheckValue)
{ }

BoxCipher BoxCipher::copy() const
{
    // The new cipher starts with its IV pool marked as used up, so it draws its own random bytes
    // and does not repeat this one's IVs.
    return BoxCipher(m_aes->copy(), m_keyCheckValue);
}

BoxCipher::~BoxCipher() = default;
BoxCipher::BoxCipher(BoxCipher &&) noexcept = default;
BoxCipher &BoxCipher::operator=(BoxCipher &&) noexcept = default;

std::array<std::uint8_t, BoxCipher::ivSize> BoxCipher::generateIv()
{
    // The pool holds 64 IVs of 16 bytes. It counts as used up from the start, so the first call
    // fills it, and the 65th fills it again.
    if (m_ivPoolUsed == ivPoolSize) {
        if (RAND_bytes(m_ivPool.data(), static_cast<int>(m_ivPool.size())) != 1)
            throw std::runtime_error("BoxCipher: the secure random source failed");
        m_ivPoolUsed = 0;
    }
    std::array<std::uint8_t, ivSize> iv;
    std::memcpy(iv.data(), m_ivPool.data() + m_ivPoolUsed, ivSize);
    m_ivPoolUsed += ivSize;
    return iv;
}

std::size_t BoxCipher::encrypt(const std::uint8_t *plaintext, std::size_t n, std::span<std::uint8_t> out)
{
    const std::size_t total = encryptedSize(n);
    // Checked before an IV is taken, so a refused call writes nothing and uses up no IV.
    if (out.size() < total)
        throw RangeError("Not enough room for the encrypted value.");
    const auto iv = generateIv();
    std::memcpy(out.data(), iv.data(), ivSize);

    // For n = 20, full is 16 and rest is 4: the last block is 4 plaintext bytes and twelve bytes
    // of value 12, and the total is 16 + 32 = 48.
    const std::size_t full = n - n % 16;
    m_aes->cbcEncryptBegin(iv.data());
    if (full > 0)
        m_aes->cbcEncryptUpdate(plaintext, full, out.data() + ivSize);

    // PKCS#7: the last block always carries padding, a whole block of 16s
    // when the plaintext fills its blocks exactly.
    std::uint8_t last[16];
    const std::size_t rest = n - full;
    if (rest > 0)
        std::memcpy(last, plaintext + full, rest);
    std::memset(last + rest, static_cast<int>(16 - rest), 16 - rest);
    m_aes->cbcEncryptUpdate(last, 16, out.data() + ivSize + full);
    return total;
}

std::size_t BoxCipher::decrypt(std::span<const std::uint8_t> region, std::span<std::uint8_t> out)
{
    // Even an empty plaintext gives one block of padding, so the smallest valid region is 32
    // bytes.
    if (region.size() < ivSize + 16 || (region.size() - ivSize) % 16 != 0)
        throw ArgumentError(padMessage);
    const std::size_t c = region.size() - ivSize;
    if (out.size() < c)
        throw RangeError("Not enough room for the decrypted value.");

    // The padding is decrypted into out as well, which is why out needs room for c bytes and not
    // just for the plaintext. When the pad check below throws, out has already been overwritten.
    m_aes->cbcDecrypt(region.data(), region.data() + ivSize, c, out.data());

    // With c = 32 and a last byte of 5, bytes 27 to 31 must all be 5 and the plaintext length is
    // 27. The range check also keeps c - pad from going below zero.
    const std::uint8_t pad = out[c - 1];
    if (pad < 1 || pad > 16)
        throw ArgumentError(padMessage);
    for (std::size_t i = c - pad; i < c; ++i) {
        if (out[i] != pad)
            throw ArgumentError(padMessage);
    }
    return c - pad;
}

std::vector<std::uint8_t> randomBytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("randomBytes: the secure random source failed");
    return bytes;
}
