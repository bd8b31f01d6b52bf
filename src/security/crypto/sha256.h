#pragma once

#include <cstddef>

struct evp_md_ctx_st;

// SHA-256 for hot loops: the algorithm is fetched once per process and each
// instance keeps one digest context that it re-initialises for every message,
// which is several times faster than OpenSSL's one-shot call on short inputs.
class Sha256
{
public:
    static constexpr int kDigestSize = 32;

    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void digest(const void *data, std::size_t size, unsigned char *out);

private:
    evp_md_ctx_st *m_context;
};
