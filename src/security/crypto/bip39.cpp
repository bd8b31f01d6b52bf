/*
 * Converts between entropy and words by way of one bit string, highest bit first, cut into 11-bit
 * positions in the word list. Encoding puts checksum bits behind the entropy; decoding rebuilds
 * the string through wordIndex(), splits it again and returns the entropy only if a freshly
 * computed checksum agrees.
 */
#include "security/crypto/bip39.h"

#include "security/crypto/crypto_util.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kBitsPerWord = 11;

bool validEntropySize(qsizetype size)
{
    return size >= 16 && size <= 32 && size % 4 == 0;
}

int bitAt(const QByteArray &bytes, int index)
{
    // Index 0 is the top bit of the first byte. Index 10 lies in byte 1 and is shifted down by 5.
    return (quint8(bytes[index / 8]) >> (7 - index % 8)) & 1;
}

} // namespace

QString Bip39::mnemonicFromEntropy(QByteArrayView entropy)
{
    if (!validEntropySize(entropy.size()))
        throw std::invalid_argument("BIP39 entropy must be 16 to 32 bytes in steps of 4");
    // The checksum is the first size/4 bits of the entropy's hash; they follow
    // the entropy bits directly, so one hash byte always suffices.
    QByteArray bits = entropy.toByteArray();
    bits.append(crypto::sha256(entropy).at(0));
    // One checksum bit per 32 entropy bits makes the total 33/32 of the entropy: 16 bytes are 128
    // bits, 132 with the checksum, hence 12 words; 32 bytes give 264 bits and 24 words.
    const int wordCount = int(entropy.size()) * 8 * 33 / 32 / kBitsPerWord;
    QStringList words;
    words.reserve(wordCount);
    for (int w = 0; w < wordCount; ++w) {
        int index = 0;
        for (int b = 0; b < kBitsPerWord; ++b)
            index = (index << 1) | bitAt(bits, w * kBitsPerWord + b);
        words.append(QLatin1String(kEnglishWords[index]));
    }
    return words.join(QLatin1Char(' '));
}

std::optional<QByteArray> Bip39::entropyFromMnemonic(const QString &mnemonic)
{
    const QStringList words = mnemonic.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int wordCount = int(words.size());
    if (wordCount % 3 != 0 || wordCount < 12 || wordCount > 24)
        return std::nullopt;

    const int totalBits = wordCount * kBitsPerWord;
    // Rounded up to whole bytes: 12 words are 132 bits in 17 bytes, and the 4 bits left over stay
    // zero.
    QByteArray bits((totalBits + 7) / 8, '\0');
    for (int w = 0; w < wordCount; ++w) {
        const int index = wordIndex(words[w]);
        if (index < 0)
            return std::nullopt;
        for (int b = 0; b < kBitsPerWord; ++b) {
            if ((index >> (kBitsPerWord - 1 - b)) & 1) {
                const int bit = w * kBitsPerWord + b;
                bits[bit / 8] = char(quint8(bits[bit / 8]) | (0x80 >> (bit % 8)));
            }
        }
    }

    // Of every 33 bits one is checksum, so 12 words carry 4 and leave 16 bytes of entropy, and 24
    // words carry 8 and leave 32. The entropy thus ends on a byte boundary and the checksum fits
    // in the byte after it.
    const int checksumBits = wordCount / 3;
    const int entropyBytes = (totalBits - checksumBits) / 8;
    const QByteArray entropy = bits.left(entropyBytes);
    // The shift keeps the top bits only, dropping the padding here and the unused hash bits in the
    // next line.
    const int given = quint8(bits[entropyBytes]) >> (8 - checksumBits);
    const int expected = quint8(crypto::sha256(entropy).at(0)) >> (8 - checksumBits);
    if (given != expected)
        return std::nullopt;
    return entropy;
}

int Bip39::wordIndex(QStringView word)
{
    // The longest words of the standard list have 8 letters.
    if (word.isEmpty() || word.size() > 8)
        return -1;
    // Every word of the list is lower-case a to z. Anything else would also
    // end the C string compared below early: "abandon" and a NUL must not
    // pass as "abandon".
    for (const QChar c : word) {
        if (c < u'a' || c > u'z')
            return -1;
    }
    const QByteArray latin = word.toLatin1();
    const auto begin = std::begin(kEnglishWords);
    const auto end = std::end(kEnglishWords);
    const auto it = std::lower_bound(
        begin, end, latin.constData(), [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    // The search yields the first entry not below the word, which for an unlisted word is a
    // different entry or the end.
    if (it == end || std::strcmp(*it, latin.constData()) != 0)
        return -1;
    return int(it - begin);
}
