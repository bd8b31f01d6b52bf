#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// BIP39 mnemonics over the standard English word list: 16 to 32 bytes of
// entropy (in steps of 4) as 12 to 24 words carrying a SHA-256 checksum.
class Bip39
{
public:
    static constexpr int kWordCount = 2048;
    // Sorted, as the standard list is; lookups rely on that.
    static const char *const kEnglishWords[kWordCount];

    // Words joined with single spaces. Throws std::invalid_argument for an
    // entropy size the standard does not define.
    static QString mnemonicFromEntropy(QByteArrayView entropy);
    // Words separated by any white space, lower-case. nullopt for an unknown
    // word, a word count other than 12, 15, 18, 21 or 24, or a wrong checksum.
    static std::optional<QByteArray> entropyFromMnemonic(const QString &mnemonic);
    // The word's position in the list, or -1 (also for any character that
    // is not a to z, control characters included).
    static int wordIndex(QStringView word);
};
