/*
 * Hashes through OpenSSL's EVP interface with one process-wide algorithm object and a context per
 * instance, so an instance must not digest on two threads at once.
 */
#include "security/crypto/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

const EVP_MD *fetchedSha256()
{
    // Kept for the life of the process: fetching is the expensive part.
    static EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md)
        throw std::runtime_error("Sha256: OpenSSL offers no SHA-256");
    return md;
}

} // namespace

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context)
        throw std::bad_alloc();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

// The caller provides at least 32 bytes at out; initialising first discards whatever an earlier or
// failed call left.
void Sha256::digest(const void *data, std::size_t size, unsigned char *out)
{
    unsigned int length = 0;
    if (EVP_DigestInit_ex2(m_context, fetchedSha256(), nullptr) != 1
        || EVP_DigestUpdate(m_context, data, size) != 1 || EVP_DigestFinal_ex(m_context, out, &length) != 1)
        throw std::runtime_error("Sha256: digest failed");
}
