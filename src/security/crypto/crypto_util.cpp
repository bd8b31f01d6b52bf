/*
 * Puts OpenSSL's hashing and PBKDF2 and libsodium's random bytes, Argon2id, X25519 and
 * ChaCha20-Poly1305 behind Qt byte arrays. Functions that use libsodium start it through
 * ensureSodium() first. Inputs of a fixed size are measured by requireSize() before the library
 * sees them, because the C calls take bare pointers and cannot notice a short buffer. A wrong size
 * throws, while a failed tag check or malformed text is an expected outcome, returned as nullopt
 * or false.
 */
#include "security/crypto/crypto_util.h"

#include <QStringDecoder>

#include <openssl/evp.h>
#include <sodium.h>

#include <stdexcept>

namespace crypto {

namespace {

// The static is initialised once even when several threads arrive together. Its result is kept, so
// after a failure each later call throws as well.
void ensureSodium()
{
    // sodium_init is idempotent and thread-safe; it only fails when the system
    // offers no randomness, and then nothing here may run.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

const unsigned char *bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

unsigned char *bytes(QByteArray &array)
{
    // On an array that shares its buffer, data() makes a private copy first, so writing through
    // this pointer leaves other copies alone.
    return reinterpret_cast<unsigned char *>(array.data());
}

void requireSize(QByteArrayView view, qsizetype size, const char *what)
{
    if (view.size() != size)
        throw std::invalid_argument(std::string(what) + " must be " + std::to_string(size) + " bytes");
}

} // namespace

QByteArray randomBytes(int count)
{
    ensureSodium();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(count));
    return out;
}

QByteArray sha256(QByteArrayView data)
{
    // A SHA-256 digest has exactly 32 bytes, so the whole array gets filled and the reported
    // length is not needed.
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), size_t(data.size()), bytes(out), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return out;
}

QString sha256Hex(QByteArrayView data)
{
    // Two lower-case digits per byte, 64 characters in all.
    return QString::fromLatin1(sha256(data).toHex());
}

QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    QByteArray out(length, Qt::Uninitialized);
    // OpenSSL reports success as 1, whereas the libsodium calls here report it as 0; mind this
    // when copying a check from one to the other.
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), bytes(salt), int(salt.size()), iterations,
            EVP_sha256(), length, bytes(out))
        != 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
    return out;
}

// The result depends on all five arguments, so a key can be derived again only with the same salt,
// costs and length. The memory cost is in bytes: 64 MiB is 67108864. Costs or lengths outside
// libsodium's limits make the call fail and end in the same exception as a lack of memory.
QByteArray argon2id(
    QByteArrayView password, QByteArrayView salt, quint64 iterations, std::size_t memoryBytes, int length)
{
    ensureSodium();
    requireSize(salt, crypto_pwhash_SALTBYTES, "an Argon2id salt");
    QByteArray key(length, Qt::Uninitialized);
    // An empty password is a password (of no bytes), but libsodium takes no
    // null pointer for it, which is what an empty view may hold.
    static const char kNoBytes[1] = {};
    const char *passwordBytes = password.isEmpty() ? kNoBytes : password.data();
    if (crypto_pwhash(bytes(key), static_cast<unsigned long long>(length), passwordBytes,
            static_cast<unsigned long long>(password.size()), bytes(salt), iterations, memoryBytes,
            crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("Argon2id could not run (out of memory)");
    return key;
}

// Any 32 bytes will do as a private key, because libsodium adjusts the required bits of the scalar
// itself, here and in x25519().
QByteArray x25519PublicKey(QByteArrayView privateKey)
{
    ensureSodium();
    requireSize(privateKey, crypto_scalarmult_SCALARBYTES, "an X25519 private key");
    QByteArray out(crypto_scalarmult_BYTES, Qt::Uninitialized);
    if (crypto_scalarmult_base(bytes(out), bytes(privateKey)) != 0)
        throw std::runtime_error("X25519 public key derivation failed");
    return out;
}

QByteArray x25519(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    ensureSodium();
    requireSize(privateKey, crypto_scalarmult_SCALARBYTES, "an X25519 private key");
    requireSize(peerPublicKey, crypto_scalarmult_BYTES, "an X25519 public key");
    QByteArray out(crypto_scalarmult_BYTES, Qt::Uninitialized);
    // A low-order public key leads to an all-zero shared secret whatever the private key is.
    // libsodium reports that case, and throwing keeps such a predictable secret from being used.
    if (crypto_scalarmult(bytes(out), bytes(privateKey), bytes(peerPublicKey)) != 0)
        throw std::invalid_argument("the X25519 public key is of low order");
    return out;
}

// The ciphertext is as long as the plaintext, with the 16-byte tag kept apart. A nonce must not be
// used twice under one key, since that would expose how the two plaintexts differ; nothing here
// remembers earlier nonces, so the caller has to see to it. Opening needs the same nonce and aad
// again.
Sealed chachaSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad)
{
    ensureSodium();
    requireSize(key, crypto_aead_chacha20poly1305_ietf_KEYBYTES, "a ChaCha20-Poly1305 key");
    requireSize(nonce, crypto_aead_chacha20poly1305_ietf_NPUBBYTES, "a ChaCha20-Poly1305 nonce");
    Sealed sealed;
    sealed.ciphertext = QByteArray(plaintext.size(), Qt::Uninitialized);
    sealed.tag = QByteArray(crypto_aead_chacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long tagLength = 0;
    // The null pointer fills the place of a secret nonce, which this cipher does not use.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(bytes(sealed.ciphertext), bytes(sealed.tag),
        &tagLength, bytes(plaintext), (unsigned long long)plaintext.size(), bytes(aad),
        (unsigned long long)aad.size(), nullptr, bytes(nonce), bytes(key));
    return sealed;
}

namespace {

// libsodium checks the tag before it writes a byte, and may write where it reads.
bool chachaOpenTo(unsigned char *out, QByteArrayView key, QByteArrayView nonce, QByteArrayView tag,
    QByteArrayView ciphertext, QByteArrayView aad)
{
    ensureSodium();
    requireSize(key, crypto_aead_chacha20poly1305_ietf_KEYBYTES, "a ChaCha20-Poly1305 key");
    requireSize(nonce, crypto_aead_chacha20poly1305_ietf_NPUBBYTES, "a ChaCha20-Poly1305 nonce");
    requireSize(tag, crypto_aead_chacha20poly1305_ietf_ABYTES, "a Poly1305 tag");
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out, nullptr, bytes(ciphertext),
               (unsigned long long)ciphertext.size(), bytes(tag), bytes(aad), (unsigned long long)aad.size(),
               bytes(nonce), bytes(key))
        == 0;
}

} // namespace

// A mismatch in key, nonce, tag, ciphertext or aad gives nullopt without telling which one it was.
// A genuine empty message gives an empty array, so callers must test the optional and not its
// content.
std::optional<QByteArray> chachaOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView tag,
    QByteArrayView ciphertext, QByteArrayView aad)
{
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    if (!chachaOpenTo(bytes(plaintext), key, nonce, tag, ciphertext, aad))
        return std::nullopt;
    return plaintext;
}

bool chachaOpenInPlace(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView tag, QByteArray &data, QByteArrayView aad)
{
    // Fetched in a statement of its own, before the view is made: data() may move a shared array
    // to a new buffer, and a view taken earlier would still point at the old one.
    unsigned char *where = bytes(data);
    return chachaOpenTo(where, key, nonce, tag, QByteArrayView(data), aad);
}

// Accepts only the exact text a standard encoder writes, padding included. "QQ==" gives the single
// byte "A"; "QQ" fails on its length, and "QR==", which decodes to the same byte, fails because it
// re-encodes as "QQ==".
std::optional<QByteArray> decodeBase64Strict(QStringView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    auto result = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    // Qt accepts a few forms a standard encoder never writes (stray bits in the
    // last character); re-encoding rejects them, and non-Latin-1 input with them.
    if (result.decoded.toBase64() != latin || QString::fromLatin1(latin) != text)
        return std::nullopt;
    return result.decoded;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // A leading byte-order mark is part of the text, not something to drop.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a proxy that converts only on becoming a QString, so the type must be
    // spelled out and the error asked for afterwards. Being stateless, the decoder counts a
    // sequence cut off at the end as an error instead of waiting for more input.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace crypto
