/*
 * Pins the crypto helpers to published or independently computed answers, then to the inputs they
 * must refuse. The tests share no state, and binary vectors are written as hex text that one small
 * helper turns into bytes. Refusal is reported in two ways, and the tests fix which: X25519 throws
 * std::invalid_argument on bad keys, while opening a sealed text and the strict decoders give back
 * a result that tests false.
 */
#include "security/crypto/crypto_util.h"
#include "security/crypto/sha256.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(CryptoUtil, Sha256KnownAnswers)
{
    EXPECT_EQ(crypto::sha256Hex(""),
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(crypto::sha256Hex("abc"),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    // The reusable context must give the same answers message after message.
    Sha256 sha;
    unsigned char digest[Sha256::kDigestSize];
    // An empty message sits between two equal ones, so state left over from an earlier digest
    // would change the second or third result.
    for (const char *message : { "abc", "", "abc" }) {
        sha.digest(message, qstrlen(message), digest);
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(digest), Sha256::kDigestSize), crypto::sha256(message));
    }
}

// The second case differs from the first only in its 4096 iterations, and the 64-byte case needs
// two 32-byte SHA-256 blocks, so both the round loop and the block counter are covered.
TEST(CryptoUtil, Pbkdf2HmacSha256KnownAnswers)
{
    EXPECT_EQ(crypto::pbkdf2HmacSha256("password", "salt", 1, 32),
        hex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    EXPECT_EQ(crypto::pbkdf2HmacSha256("password", "salt", 4096, 32),
        hex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    // RFC 7914, section 11.
    EXPECT_EQ(crypto::pbkdf2HmacSha256("passwd", "salt", 1, 64),
        hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
}

TEST(CryptoUtil, Argon2idOfAnEmptyPasswordIsTheDerivationOfNoBytesWhateverTheViewHolds)
{
    const QByteArray salt = hex("000102030405060708090a0b0c0d0e0f");
    constexpr quint64 kPasses = 1;
    // crypto_pwhash counts memory in bytes, so this is 65536 bytes; one pass over so little keeps
    // the test quick.
    constexpr std::size_t kMemory = 64 * 1024;
    // libsodium itself, handed a real pointer to no bytes.
    QByteArray expected(32, '\0');
    // ASSERT rather than EXPECT: if this call failed, the buffer would not hold a reference worth
    // comparing with.
    ASSERT_EQ(crypto_pwhash(reinterpret_cast<unsigned char *>(expected.data()), 32, "", 0,
                  reinterpret_cast<const unsigned char *>(salt.constData()), kPasses, kMemory,
                  crypto_pwhash_ALG_ARGON2ID13),
        0);
    // A null view is what an empty QString's bytes give.
    EXPECT_EQ(crypto::argon2id(QByteArrayView(), salt, kPasses, kMemory, 32), expected);
    EXPECT_EQ(crypto::argon2id(QString().toUtf8(), salt, kPasses, kMemory, 32), expected);
    EXPECT_EQ(crypto::argon2id(QByteArrayView(""), salt, kPasses, kMemory, 32), expected);
    EXPECT_NE(crypto::argon2id("x", salt, kPasses, kMemory, 32), expected);
}

TEST(CryptoUtil, X25519Rfc7748Vectors)
{
    // Section 5.2: the scalar is used unclamped by the caller; the operation clamps.
    EXPECT_EQ(crypto::x25519(hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                  hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")),
        hex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"));

    // Section 6.1: both sides reach the same raw secret.
    const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray alicePublic = crypto::x25519PublicKey(alice);
    const QByteArray bobPublic = crypto::x25519PublicKey(bob);
    EXPECT_EQ(alicePublic, hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(bobPublic, hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // The first argument is one's own private key, the second the peer's public key; exchanging
    // Alice and Bob must not change the result.
    EXPECT_EQ(crypto::x25519(alice, bobPublic), shared);
    EXPECT_EQ(crypto::x25519(bob, alicePublic), shared);
}

TEST(CryptoUtil, X25519RefusesBadKeys)
{
    const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    // A low-order point would make the secret all zeros: known to anyone.
    EXPECT_THROW(crypto::x25519(alice, QByteArray(32, '\0')), std::invalid_argument);
    // A length one byte off 32 in either direction is refused, 31 for a peer key here and 33 for a
    // private key below.
    EXPECT_THROW(crypto::x25519(alice, QByteArray(31, '\1')), std::invalid_argument);
    EXPECT_THROW(crypto::x25519PublicKey(QByteArray(33, '\1')), std::invalid_argument);
}

TEST(CryptoUtil, ChaCha20Poly1305Rfc8439Vector)
{
    // Section 2.8.2.
    const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = hex("070000004041424344454647");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray plaintext
        = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
          "the future, sunscreen would be it.";
    const QByteArray ciphertext = hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea4"
                                      "5e8ca9671282fafb69da92728b1a71de0a9e06"
                                      "0b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad6759455"
                                      "85808b4831d7bc3ff4def08e4b7a9de576d265"
                                      "86cec64b6116");
    const QByteArray tag = hex("1ae10b594f09e26a7e902ecbd0600691");

    const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, plaintext, aad);
    EXPECT_EQ(sealed.ciphertext, ciphertext);
    EXPECT_EQ(sealed.tag, tag);
    EXPECT_EQ(crypto::chachaOpen(key, nonce, tag, ciphertext, aad), plaintext);

    QByteArray changed = ciphertext;
    // One flipped bit in the ciphertext or the tag, or a missing aad, is enough to fail; the aad
    // is authenticated although it is not part of the ciphertext.
    changed[10] = char(changed[10] ^ 0x01);
    EXPECT_FALSE(crypto::chachaOpen(key, nonce, tag, changed, aad));
    QByteArray changedTag = tag;
    changedTag[0] = char(changedTag[0] ^ 0x80);
    EXPECT_FALSE(crypto::chachaOpen(key, nonce, changedTag, ciphertext, aad));
    EXPECT_FALSE(crypto::chachaOpen(key, nonce, tag, ciphertext, {}));
}

TEST(CryptoUtil, RandomBytesAreFreshEachTime)
{
    const QByteArray a = crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, crypto::randomBytes(32));
}

TEST(CryptoUtil, StrictBase64AcceptsOnlyTheCanonicalForm)
{
    EXPECT_EQ(crypto::decodeBase64Strict(u"QUJD"), QByteArray("ABC"));
    EXPECT_EQ(crypto::decodeBase64Strict(u"QUI="), QByteArray("AB"));
    // Empty text is valid and decodes to an empty value, which differs from the refusals below.
    EXPECT_EQ(crypto::decodeBase64Strict(u""), QByteArray());
    for (const char16_t *bad :
        { u"QUI", u"QUJ=", u"QUI==", u"QU=I", u"QU JD", u"QUJ-", u"Q", u"QUJDé===", u"QUI=QUI=" })
        EXPECT_FALSE(crypto::decodeBase64Strict(QStringView(bad))) << QString::fromUtf16(bad).toStdString();
}

TEST(CryptoUtil, StrictUtf8)
{
    EXPECT_EQ(crypto::decodeUtf8Strict(QByteArray("\xd0\x9f\xd1\x80\xd0\xb8")), QStringLiteral("При"));
    // A leading byte order mark is kept as U+FEFF, not dropped.
    EXPECT_EQ(
        crypto::decodeUtf8Strict(QByteArray("\xef\xbb\xbfx")), QString(QChar(0xFEFF)) + QLatin1Char('x'));
    // 0xff occurs nowhere in UTF-8, and the lone 0xd0 below lacks its continuation byte.
    EXPECT_FALSE(crypto::decodeUtf8Strict(QByteArray("ok\xff")));
    EXPECT_FALSE(crypto::decodeUtf8Strict(QByteArray("\xd0")));
}

} // namespace
