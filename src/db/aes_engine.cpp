/*
 * Wraps OpenSSL contexts for CBC and for single blocks, one per direction, which context() creates
 * and keys at first need and then reuses. A stepwise CBC run has to start with its begin call,
 * because the updates use the context that begin set up and carry the chain on inside it;
 * cbcDecrypt() stands alone. Padding is off, so lengths must be multiples of 16. OpenSSL failures
 * surface as std::runtime_error.
 */
#include "db/aes_engine.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

namespace {

// Fetched once: fetching per use costs more than encrypting a small frame.
const EVP_CIPHER *cipherFor(bool cbc)
{
    // The result of the first fetch is kept for the life of the process, a null one included, so a
    // cipher that was missing once makes each later request for it throw.
    static EVP_CIPHER *const cbcCipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    static EVP_CIPHER *const ecbCipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    const EVP_CIPHER *c = cbc ? cbcCipher : ecbCipher;
    if (!c)
        throw std::runtime_error("AesEngine: AES-256 is not available from OpenSSL");
    return c;
}

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("AesEngine: ") + what + " failed");
}

void update(EVP_CIPHER_CTX *ctx, bool encrypt, const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
    // EVP counts in int; frames may in principle be larger.
    constexpr std::size_t chunk = std::size_t(1) << 30;
    // The chunk is a multiple of 16, so splitting never cuts a block: 2^30 + 32 bytes go through
    // as 2^30 and then 32.
    while (n > 0) {
        const std::size_t step = n < chunk ? n : chunk;
        int written = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, static_cast<int>(step))
                               : EVP_DecryptUpdate(ctx, out, &written, in, static_cast<int>(step));
        // EVP holds back an incomplete block, so a length of 20 would write only 16 bytes and end
        // here as an error.
        if (!ok || static_cast<std::size_t>(written) != step)
            fail(encrypt ? "EVP_EncryptUpdate" : "EVP_DecryptUpdate");
        in += step;
        out += step;
        n -= step;
    }
}

} // namespace

AesEngine::AesEngine(const std::array<std::uint8_t, keySize> &key)
    : m_key(key)
{ }

AesEngine::~AesEngine()
{
    // EVP_CIPHER_CTX_free accepts null, so directions that were never used need no check.
    EVP_CIPHER_CTX_free(m_cbcEncrypt);
    EVP_CIPHER_CTX_free(m_cbcDecrypt);
    EVP_CIPHER_CTX_free(m_blockEncrypt);
    EVP_CIPHER_CTX_free(m_blockDecrypt);
    // A plain memset before the object goes could be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

std::unique_ptr<AesEngine> AesEngine::copy() const
{
    return std::make_unique<AesEngine>(m_key);
}

EVP_CIPHER_CTX *AesEngine::context(EVP_CIPHER_CTX *&slot, bool cbc, bool encrypt)
{
    if (slot)
        return slot;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        fail("EVP_CIPHER_CTX_new");
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx, cipherFor(cbc), nullptr, m_key.data(), nullptr)
                           : EVP_DecryptInit_ex(ctx, cipherFor(cbc), nullptr, m_key.data(), nullptr);
    // With padding left on, encryption would add a block at the end and decryption would hold back
    // the last one, and update() relies on equal lengths in and out.
    if (!ok || !EVP_CIPHER_CTX_set_padding(ctx, 0)) {
        EVP_CIPHER_CTX_free(ctx);
        fail("key set-up");
    }
    // Stored only once fully set up: after a failure the slot is still null and the next call
    // tries again.
    slot = ctx;
    return ctx;
}

void AesEngine::expandKey()
{
    context(m_cbcEncrypt, true, true);
    context(m_cbcDecrypt, true, false);
}

void AesEngine::encryptBlock(const std::uint8_t *in, std::uint8_t *out, std::size_t outOffset)
{
    update(context(m_blockEncrypt, false, true), true, in, blockSize, out + outOffset);
}

void AesEngine::decryptBlock(const std::uint8_t *in, std::uint8_t *out, std::size_t outOffset)
{
    update(context(m_blockDecrypt, false, false), false, in, blockSize, out + outOffset);
}

void AesEngine::cbcEncryptBegin(const std::uint8_t *iv)
{
    // Only the IV changes: the key schedule set up once stays in the context.
    if (!EVP_EncryptInit_ex(context(m_cbcEncrypt, true, true), nullptr, nullptr, nullptr, iv))
        fail("EVP_EncryptInit_ex");
}

void AesEngine::cbcEncryptUpdate(const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
    update(m_cbcEncrypt, true, in, n, out);
}

void AesEngine::cbcDecryptBegin(const std::uint8_t *iv)
{
    if (!EVP_DecryptInit_ex(context(m_cbcDecrypt, true, false), nullptr, nullptr, nullptr, iv))
        fail("EVP_DecryptInit_ex");
}

void AesEngine::cbcDecryptUpdate(const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
    update(m_cbcDecrypt, false, in, n, out);
}

void AesEngine::cbcDecrypt(const std::uint8_t *iv, const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
    // True when the two ranges share at least one byte; ranges that merely touch take the faster
    // path below.
    if (out < in + n && in < out + n) {
        // In place, the XOR would need ciphertext already overwritten.
        cbcDecryptBegin(iv);
        cbcDecryptUpdate(in, n, out);
        return;
    }
    // CBC decryption is each block decrypted alone, then XORed with the
    // ciphertext before it. The block context needs no new IV per frame,
    // which spares a cipher set-up through OpenSSL's parameters per record.
    update(context(m_blockDecrypt, false, false), false, in, n, out);
    // Without this return an empty run would still write 16 bytes to out.
    if (n == 0)
        return;
    for (std::size_t i = 0; i < blockSize; ++i)
        out[i] ^= iv[i];
    // Byte 16 is XORed with ciphertext byte 0 and byte 47 with byte 31, always one block back; the
    // first block used the IV for this.
    for (std::size_t i = blockSize; i < n; ++i)
        out[i] ^= in[i - blockSize];
}
