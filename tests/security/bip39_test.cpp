/*
 * Checks the BIP-39 word list and the conversion between entropy and mnemonic in both directions.
 * The list is pinned first by its digest and order, since the conversions depend on each word's
 * index. Fixed vectors then compare the results with known pairs, random entropy covers every
 * permitted size, and a last table holds mnemonics that must be refused.
 */
#include "security/crypto/bip39.h"
#include "security/crypto/crypto_util.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bip39, WordListIsTheStandardEnglishList)
{
    // One word per line with a newline after the last one too. The digest covers the words and
    // their order, so a single changed, missing or swapped word alters it.
    QByteArray file;
    for (const char *word : Bip39::kEnglishWords)
        file += QByteArray(word) + '\n';
    EXPECT_EQ(crypto::sha256Hex(file),
        QStringLiteral("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
    EXPECT_STREQ(Bip39::kEnglishWords[0], "abandon");
    EXPECT_STREQ(Bip39::kEnglishWords[Bip39::kWordCount - 1], "zoo");
    // Strictly ascending order also rules out duplicates, so each word has exactly one index.
    for (int i = 1; i < Bip39::kWordCount; ++i)
        ASSERT_LT(std::strcmp(Bip39::kEnglishWords[i - 1], Bip39::kEnglishWords[i]), 0) << i;
    EXPECT_EQ(Bip39::wordIndex(u"abandon"), 0);
    EXPECT_EQ(Bip39::wordIndex(u"zoo"), 2047);
    EXPECT_EQ(Bip39::wordIndex(u"wrong"), 2037);
    // The lookup is exact: no change of case, no match on a prefix, and no trimming of a tab.
    EXPECT_EQ(Bip39::wordIndex(u"Zoo"), -1);
    EXPECT_EQ(Bip39::wordIndex(u"zooo"), -1);
    // These are Cyrillic letters that only look similar to the Latin word.
    EXPECT_EQ(Bip39::wordIndex(u"зоо"), -1);
    // The view is four units long and includes the null. The lookup must respect that length and
    // not stop at the null as a C string comparison would.
    EXPECT_EQ(Bip39::wordIndex(QStringView(u"zoo\0", 4)), -1);
    EXPECT_EQ(Bip39::wordIndex(u"zoo\t"), -1);
}

// The standard test vectors (entropy, mnemonic).
struct Vector
{
    const char *entropy;
    const char *mnemonic;
};

// Sixteen bytes are 128 bits, and 4 checksum bits make 132, which is twelve words of 11 bits. With
// all bits set, eleven words have index 2047, "zoo". The last one holds seven set bits and the
// checksum 0101, which is 2037, "wrong".
const Vector kVectors[] = {
    { "00000000000000000000000000000000",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about" },
    { "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
        "legal winner thank year wave sausage worth useful legal winner thank yellow" },
    { "80808080808080808080808080808080",
        "letter advice cage absurd amount doctor acoustic avoid letter advice cage above" },
    { "ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong" },
    { "9e885d952ad362caeb4efe34a8e91bd2",
        "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic" },
    { "000000000000000000000000000000000000000000000000",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon "
        "abandon abandon abandon abandon agent" },
    { "0000000000000000000000000000000000000000000000000000000000000000",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon "
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art" },
    { "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote" },
};

TEST(Bip39, StandardVectorsBothWays)
{
    for (const Vector &v : kVectors) {
        const QByteArray entropy = QByteArray::fromHex(v.entropy);
        EXPECT_EQ(Bip39::mnemonicFromEntropy(entropy), QLatin1String(v.mnemonic)) << v.entropy;
        EXPECT_EQ(Bip39::entropyFromMnemonic(QLatin1String(v.mnemonic)), entropy) << v.mnemonic;
    }
}

TEST(Bip39, RoundTripOfRandomEntropyOfEverySize)
{
    // Entropy may have 16, 20, 24, 28 or 32 bytes. Each 4 bytes give 32 bits and one checksum bit,
    // so 33 bits or three words: 16 bytes make 12 words and 32 bytes make 24.
    for (int size = 16; size <= 32; size += 4) {
        const QByteArray entropy = crypto::randomBytes(size);
        const QString mnemonic = Bip39::mnemonicFromEntropy(entropy);
        EXPECT_EQ(mnemonic.split(QLatin1Char(' ')).size(), size * 3 / 4);
        EXPECT_EQ(Bip39::entropyFromMnemonic(mnemonic), entropy);
    }
    // Too short, not a multiple of four, and too long.
    EXPECT_THROW(Bip39::mnemonicFromEntropy(QByteArray(15, '\0')), std::invalid_argument);
    EXPECT_THROW(Bip39::mnemonicFromEntropy(QByteArray(18, '\0')), std::invalid_argument);
    EXPECT_THROW(Bip39::mnemonicFromEntropy(QByteArray(36, '\0')), std::invalid_argument);
}

TEST(Bip39, RefusesWhatTheDecoderMustNotAccept)
{
    // Words from the list are not enough: the number of words and the checksum must fit too. Nine
    // words would be a multiple of three, but they hold only 12 bytes, below the minimum of 16.
    const char *refused[] = {
        // checksum: "about" is the only last word for all-zero entropy
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon zoo",
        // not a word of the list
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandonn about",
        // 11, 13 and 9 words
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about",
        "abandon abandon abandon abandon abandon abandon abandon abandon about",
        "",
    };
    for (const char *mnemonic : refused)
        EXPECT_FALSE(Bip39::entropyFromMnemonic(QLatin1String(mnemonic))) << mnemonic;
}

} // namespace
