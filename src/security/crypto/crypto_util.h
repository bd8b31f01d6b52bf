#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>

// The primitives of the end-to-end layer: libsodium for X25519, ChaCha20-Poly1305
// and randomness, OpenSSL for SHA-256 and PBKDF2. Sizes that are wrong for a
// primitive throw std::invalid_argument; nothing here logs.
namespace crypto {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

QByteArray randomBytes(int count);

QByteArray sha256(QByteArrayView data);
// 64 lower-case hex characters.
QString sha256Hex(QByteArrayView data);
QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int length);
// Argon2id version 1.3 (RFC 9106) with libsodium's parallelism of 1; the salt
// is 16 bytes, memory in bytes; the password may be empty. Throws
// std::runtime_error when libsodium cannot get the memory.
QByteArray argon2id(
    QByteArrayView password, QByteArrayView salt, quint64 iterations, std::size_t memoryBytes, int length);

// The X25519 public key of a 32-byte private key (clamped by the operation itself).
QByteArray x25519PublicKey(QByteArrayView privateKey);
// The raw X25519 shared secret. Throws std::invalid_argument for a peer key of
// low order, whose secret would be all zeros.
QByteArray x25519(QByteArrayView privateKey, QByteArrayView peerPublicKey);

struct Sealed
{
    QByteArray tag;
    QByteArray ciphertext;
};

// ChaCha20-Poly1305 (RFC 8439, IETF 96-bit nonce).
Sealed chachaSeal(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad = {});
// nullopt when the tag does not match.
std::optional<QByteArray> chachaOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView tag,
    QByteArrayView ciphertext, QByteArrayView aad = {});
// The same where the ciphertext lies: true when data now holds the
// plaintext; false (data unchanged) when the tag does not match.
bool chachaOpenInPlace(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView tag, QByteArray &data, QByteArrayView aad = {});

// Standard base64 with "=" padding, and only its canonical form: anything a
// standard encoder would not have written gives nullopt.
std::optional<QByteArray> decodeBase64Strict(QStringView text);

// nullopt when the bytes are not well-formed UTF-8.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

} // namespace crypto
