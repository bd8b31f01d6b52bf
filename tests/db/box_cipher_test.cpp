/*
 * Tests the checksum, the AES engine and the box cipher, each against fixed answers and against a
 * second way of getting the same result. The lower layers come first because the box cipher tests
 * lean on them: a raw AesEngine under the same key builds encrypted regions that normal encryption
 * would not produce. A region is a 16-byte IV followed by padded CBC blocks, and the size and
 * padding tests both depend on that layout. The helpers only turn hex text into byte vectors and
 * fixed-size keys.
 */
#include "db/aes_engine.h"
#include "db/box_cipher.h"
#include "db/crc32.h"
#include "db/db_errors.h"
#include "db/db_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Reads two digits at a time, so "0a1f" gives 10 and 31. The bound i + 1 < size drops an odd last
// digit instead of reading past the end.
std::vector<std::uint8_t> hex(const std::string &text)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies 32 bytes whatever the size of v, so the caller must pass at least that many; any beyond
// them are ignored.
std::array<std::uint8_t, 32> array32(const std::vector<std::uint8_t> &v)
{
    std::array<std::uint8_t, 32> a {};
    std::memcpy(a.data(), v.data(), 32);
    return a;
}

TEST(Crc32, KnownValuesAndContinuation)
{
    const std::string text = "123456789";
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    EXPECT_EQ(crc32(bytes, 9), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes, 0), 0u);
    // Two pieces, the second started from the first's result, give the CRC of both.
    for (std::size_t split = 0; split <= 9; ++split)
        EXPECT_EQ(crc32(bytes + split, 9 - split, crc32(bytes, split)), 0xCBF43926u) << split;
    // One call over 1000 bytes must equal 1000 calls of one byte each, so a long-input path cannot
    // drift from the short one. The pattern wraps at 256: i = 37 gives 262, stored as 6.
    std::vector<std::uint8_t> big(1000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::uint32_t bytewise = 0;
    for (std::uint8_t b : big)
        bytewise = crc32(&b, 1, bytewise);
    EXPECT_EQ(crc32(big.data(), big.size()), bytewise);
}

TEST(Crc32, VectorAndPortableFormsAgree)
{
    // The bytes come from a generator with a fixed seed, so a failing offset and length fail again
    // on the next run.
    std::vector<std::uint8_t> data(5000);
    std::uint32_t seed = 1;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    for (std::size_t offset : { 0, 1, 7, 13 }) {
        // Lengths go up one at a time to 300, where a mistake in handling leftover bytes would
        // show, then in steps of 97 to reach long inputs cheaply. Together with the odd offsets
        // this also covers unaligned starts.
        for (std::size_t length = 0; length + offset <= data.size(); length += length < 300 ? 1 : 97) {
            // Varies the starting CRC with the length, so that continuing from a nonzero value is
            // compared too. The product is cut to 32 bits.
            const std::uint32_t start = static_cast<std::uint32_t>(length * 2654435761u);
            ASSERT_EQ(crc32(data.data() + offset, length, start),
                crc32Portable(data.data() + offset, length, start))
                << offset << "+" << length;
        }
    }
    // A fixed answer is needed as well: the loop above would pass if both forms were wrong in the
    // same way.
    const std::string text(1000, 'x');
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), 0x3B41C9E6u);
}

TEST(AesEngine, KnownAnswerVectors)
{
    // FIPS 197, appendix C.3.
    AesEngine aes(array32(hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")));
    const auto plain = hex("00112233445566778899aabbccddeeff");
    std::uint8_t out[20] = {};
    // The last argument is an offset into the output: the block lands in bytes 4 to 19, which is
    // why the buffer has 20 bytes.
    aes.encryptBlock(plain.data(), out, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out + 4, out + 20), hex("8ea2b7ca516745bfeafc49904b496089"));
    std::uint8_t back[16];
    aes.decryptBlock(out + 4, back);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 16), plain);

    // SP 800-38A, F.2.5/F.2.6 (CBC-AES256), fed in two pieces to check the chain carries over.
    AesEngine cbc(array32(hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")));
    const auto iv = hex("000102030405060708090a0b0c0d0e0f");
    const auto pt = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const auto ct = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    std::vector<std::uint8_t> enc(64);
    cbc.cbcEncryptBegin(iv.data());
    cbc.cbcEncryptUpdate(pt.data(), 16, enc.data());
    cbc.cbcEncryptUpdate(pt.data() + 16, 48, enc.data() + 16);
    EXPECT_EQ(enc, ct);
    std::vector<std::uint8_t> dec(64);
    cbc.cbcDecryptBegin(iv.data());
    cbc.cbcDecryptUpdate(ct.data(), 64, dec.data());
    EXPECT_EQ(dec, pt);
    // The key stays set up: a new IV alone starts a new chain.
    cbc.cbcDecryptBegin(iv.data());
    cbc.cbcDecryptUpdate(ct.data(), 32, dec.data());
    EXPECT_EQ(std::vector<std::uint8_t>(dec.begin(), dec.begin() + 32),
        std::vector<std::uint8_t>(pt.begin(), pt.begin() + 32));
    // Whole runs, as block decryptions XORed with the ciphertext before them:
    // into another buffer, after the chain above, and in place.
    std::vector<std::uint8_t> whole(64);
    cbc.cbcDecrypt(iv.data(), ct.data(), 64, whole.data());
    EXPECT_EQ(whole, pt);
    // CBC needs only the ciphertext block before a run. Bytes 16 to 31 therefore act as the IV for
    // the blocks at 32 and 48, and the result is the second half of the plaintext.
    cbc.cbcDecrypt(ct.data() + 16, ct.data() + 32, 32, whole.data());
    EXPECT_EQ(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 32),
        std::vector<std::uint8_t>(pt.begin() + 32, pt.end()));
    // In place, writing a plaintext block destroys the ciphertext that the next block is XORed
    // with, so the order of reads and writes inside cbcDecrypt matters here.
    whole = ct;
    cbc.cbcDecrypt(iv.data(), whole.data(), 64, whole.data());
    EXPECT_EQ(whole, pt);
}

TEST(BoxCipher, RefusesKeysThatAreNot32Bytes)
{
    const std::string message = "The encryption key has to be a 32 byte (256 bit) array.";
    // Generic so that the same check serves both byte keys and int keys; the message must be the
    // same for a wrong length and for a wrong element.
    const auto expectRefused = [&](auto key) {
        try {
            BoxCipher c { std::span(key) };
            ADD_FAILURE() << "key accepted";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    };
    expectRefused(std::vector<std::uint8_t>(31, 1));
    expectRefused(std::vector<std::uint8_t>(33, 1));
    // The count is right here, so only the value of one element can cause the refusal: 256 and -1
    // lie just outside the range of a byte, and 255 is the highest value accepted.
    std::vector<int> ints(32, 5);
    ints[7] = 256;
    expectRefused(ints);
    ints[7] = -1;
    expectRefused(ints);
    ints[7] = 255;
    EXPECT_NO_THROW(BoxCipher { std::span<const int>(ints) });
}

// Frame checksums start from this value, so a change in how it is derived would make existing box
// files look damaged even under the right key.
TEST(BoxCipher, KeyCheckValueIsCrcOfSha256OfKey)
{
    EXPECT_EQ(BoxCipher(std::vector<std::uint8_t>(32, 0)).keyCheckValue(), 0xEED8E499u);
    std::vector<std::uint8_t> key = dbtest::keyBytes(0);
    BoxCipher c(key);
    key[0] = 99; // the cipher keeps its own copy
    EXPECT_EQ(c.keyCheckValue(), 0xBE1D6680u);
}

TEST(BoxCipher, RegionSizesAndRoundTrips)
{
    BoxCipher c = dbtest::cipher();
    for (std::size_t n : { 0, 1, 15, 16, 17, 31, 32, 100 }) {
        std::vector<std::uint8_t> plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i);
        std::vector<std::uint8_t> region(BoxCipher::encryptedSize(n));
        // Padding adds 1 to 16 bytes, never none. For n = 15 that is 16 + 16 * 1 = 32 bytes, while
        // n = 16 needs a whole extra block: 16 + 16 * 2 = 48.
        ASSERT_EQ(c.encrypt(plain.data(), n, region), 16 + 16 * (n / 16 + 1)) << n;
        // The output has room for the padded blocks, not just the plaintext. The returned count
        // tells where the data ends: 17 bytes come back in a 32-byte buffer.
        std::vector<std::uint8_t> out(region.size() - 16);
        const std::size_t back = c.decrypt(region, out);
        EXPECT_EQ(
            std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(back)), plain);
    }
    EXPECT_EQ(BoxCipher::encryptedSize(15), 32u);
    EXPECT_EQ(BoxCipher::encryptedSize(16), 48u);

    const std::vector<std::uint8_t> plain(20, 7);
    std::vector<std::uint8_t> a(48), b(48);
    c.encrypt(plain.data(), plain.size(), a);
    c.encrypt(plain.data(), plain.size(), b);
    EXPECT_NE(a, b); // fresh IV each time
    std::vector<std::uint8_t> out(32);
    EXPECT_EQ(c.decrypt(b, out), 20u);

    // One byte less than the 16 + 32 that 20 bytes of plaintext need.
    std::vector<std::uint8_t> small(47);
    EXPECT_THROW(c.encrypt(plain.data(), plain.size(), small), RangeError);
}

TEST(BoxCipher, RefusesBadPadding)
{
    const auto key = dbtest::keyBytes(3);
    BoxCipher c(key);
    AesEngine raw(array32(key));
    // Encrypts the given block as it stands, adding no padding, behind an IV of 16 zero bytes. The
    // caller thus chooses exactly which pad bytes decrypt will see.
    const auto regionWithLastBlock = [&](std::array<std::uint8_t, 16> last) {
        std::vector<std::uint8_t> region(32, 0);
        raw.cbcEncryptBegin(region.data());
        raw.cbcEncryptUpdate(last.data(), 16, region.data() + 16);
        return region;
    };
    // The last byte gives the pad length, which must be 1 to 16: zero and seventeen fall just
    // outside that range, and mixed has a valid length but an uneven pad.
    std::array<std::uint8_t, 16> zero {};
    std::array<std::uint8_t, 16> seventeen {};
    seventeen.fill(17);
    std::array<std::uint8_t, 16> mixed {};
    mixed.fill(3);
    mixed[14] = 4; // last three bytes must all be 3
    // Sixteen bytes of 16 are a full block of padding, the valid form of an empty plaintext, so
    // decrypt returns 0 instead of throwing.
    std::array<std::uint8_t, 16> good {};
    good.fill(16);
    std::vector<std::uint8_t> out(16);
    for (const auto &last : { zero, seventeen, mixed }) {
        try {
            c.decrypt(regionWithLastBlock(last), out);
            ADD_FAILURE() << "bad padding accepted";
        } catch (const ArgumentError &e) {
            EXPECT_STREQ(e.what(), "Invalid or corrupted pad block");
        }
    }
    EXPECT_EQ(c.decrypt(regionWithLastBlock(good), out), 0u);
    // A region without whole blocks is refused the same way.
    EXPECT_THROW(c.decrypt(std::vector<std::uint8_t>(40, 0), out), ArgumentError);
}

TEST(BoxCipher, RandomBytes)
{
    EXPECT_EQ(randomBytes(32).size(), 32u);
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

} // namespace
