/*
 * Checks how a key is turned into a short fingerprint and how key bytes are read back from the
 * many forms a JSON value can give them: base64, hex, a list of numbers, or such a list as text.
 * All forms of one key must give the same bytes, and input of no known form must give an empty
 * result and no exception.
 */
#include "security/key_format.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

// RFC 7748's example public key of Alice.
const QByteArray kKey
    = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
// The same 32 bytes as kKey in base64 and then as decimals: 0x85 is 133, 0x20 is 32, and so on.
const QString kKeyBase64 = QStringLiteral("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");
const QString kKeyList
    = QStringLiteral("133, 32, 240, 9, 137, 48, 167, 84, 116, 139, 125, 220, 180, 62, 247, 90, 13, "
                     "191, 58, 13, 38, 56, 26, 244, 235, 164, 169, 142, 170, 155, 78, 106");

TEST(KeyFormat, FingerprintIsTwelveHexOfTheSha256)
{
    // Twelve hex digits are the first 6 bytes of the digest.
    EXPECT_EQ(keyFingerprint(kKey), QStringLiteral("300c9c9603b9"));
    EXPECT_EQ(keyFingerprint("abc"), QStringLiteral("ba7816bf8f01"));
}

TEST(KeyFormat, ParseKeyBytesGivesTheSameKeyForEveryForm)
{
    QJsonArray numbers;
    QJsonArray numberTexts;
    for (char byte : kKey) {
        // Through quint8, because char may be signed and 0x85 would then come out as -123.
        numbers.append(int(quint8(byte)));
        numberTexts.append(QString::number(quint8(byte)));
    }
    const QJsonValue forms[] = {
        kKeyBase64,
        QStringLiteral("  %1\n").arg(kKeyBase64),
        QString::fromLatin1(kKey.toHex()),
        QString::fromLatin1(kKey.toHex().toUpper()),
        QLatin1Char('[') + kKeyList + QLatin1Char(']'),
        kKeyList,
        numbers,
        numberTexts,
    };
    for (const QJsonValue &form : forms)
        EXPECT_EQ(parseKeyBytes(form), kKey) << form.toVariant().toString().toStdString();
}

TEST(KeyFormat, ParseKeyBytesElementsThatAreNoIntegerCountAsZero)
{
    // Five elements give five bytes: a bad element becomes 0 and does not shift the ones after it,
    // and 256 + 7 keeps only its low byte, 7. The length is passed because the expected bytes
    // contain zeros.
    EXPECT_EQ(parseKeyBytes(QJsonArray { 1, QStringLiteral("x"), 2.5, QJsonValue(), 256 + 7 }),
        QByteArray("\x01\x00\x00\x00\x07", 5));
    EXPECT_EQ(parseKeyBytes(QStringLiteral("1, two, 3")), QByteArray("\x01\x00\x03", 3));
    // Not JSON (trailing comma), so read as comma-separated values.
    EXPECT_EQ(parseKeyBytes(QStringLiteral("[1, 2,]")), QByteArray("\x01\x02\x00", 3));
}

TEST(KeyFormat, ParseKeyBytesGivesNothingForTheRest)
{
    const QJsonValue nothing[] = {
        QJsonValue(),
        QJsonValue(QJsonValue::Undefined),
        QJsonValue(42),
        QJsonValue(true),
        QJsonObject { { QStringLiteral("key"), kKeyBase64 } },
        QStringLiteral(""),
        QStringLiteral("   "),
        QJsonArray(),
        QStringLiteral("[]"),
        QStringLiteral("not a key"),
        // 63 hex digits are no hex key, and no base64 either
        QString::fromLatin1(kKey.toHex()).left(63),
        kKeyBase64.left(43),
    };
    for (const QJsonValue &value : nothing)
        EXPECT_FALSE(parseKeyBytes(value)) << value.toVariant().toString().toStdString();
}

} // namespace
