#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// AES-256 over OpenSSL's EVP interface. Each direction gets one context,
// keyed once (the key schedule is computed then and kept); a CBC run only
// sets a new IV on it. CBC runs never add or strip padding: the box cipher
// does that itself.
class AesEngine
{
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t blockSize = 16;

    explicit AesEngine(const std::array<std::uint8_t, keySize> &key);
    ~AesEngine();
    AesEngine(const AesEngine &) = delete;
    AesEngine &operator=(const AesEngine &) = delete;

    // An engine of the same key with contexts of its own, for another thread.
    std::unique_ptr<AesEngine> copy() const;

    // Computes both key schedules now instead of at first use.
    void expandKey();

    // One block, from in to out + outOffset.
    void encryptBlock(const std::uint8_t *in, std::uint8_t *out, std::size_t outOffset = 0);
    void decryptBlock(const std::uint8_t *in, std::uint8_t *out, std::size_t outOffset = 0);

    // CBC over whole blocks. begin sets the IV; each update continues the
    // chain from the previous one. n must be a multiple of 16.
    void cbcEncryptBegin(const std::uint8_t *iv);
    void cbcEncryptUpdate(const std::uint8_t *in, std::size_t n, std::uint8_t *out);
    void cbcDecryptBegin(const std::uint8_t *iv);
    void cbcDecryptUpdate(const std::uint8_t *in, std::size_t n, std::uint8_t *out);
    // A whole CBC decryption of n bytes (whole blocks) under iv.
    void cbcDecrypt(const std::uint8_t *iv, const std::uint8_t *in, std::size_t n, std::uint8_t *out);

private:
    EVP_CIPHER_CTX *context(EVP_CIPHER_CTX *&slot, bool cbc, bool encrypt);

    std::array<std::uint8_t, keySize> m_key;
    EVP_CIPHER_CTX *m_cbcEncrypt = nullptr;
    EVP_CIPHER_CTX *m_cbcDecrypt = nullptr;
    EVP_CIPHER_CTX *m_blockEncrypt = nullptr;
    EVP_CIPHER_CTX *m_blockDecrypt = nullptr;
};
