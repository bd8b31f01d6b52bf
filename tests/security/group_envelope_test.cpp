/*
 * Checks two layers of group encryption: messages sealed under a shared 32-byte group key, and
 * that group key sealed from one member to another. For messages, small helpers assemble envelopes
 * by hand from the raw cipher, and a table opens them with a given key and expects either a text
 * or a desync exception with its fingerprints. For keys, a fixture gives three users separate
 * stores; Alice seals, and the others open with her public key. An inner one-to-one envelope is
 * base64-wrapped in an outer one, so the tables can damage either layer alone.
 */
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/envelope_prefixes.h"
#include "security/group_e2ee_manager.h"
#include "security/group_key_desync_exception.h"
#include "security/group_key_wrapper.h"
#include "security/key_desync_exception.h"
#include "security/key_format.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>

namespace {

// Consecutive byte values from `first`, so bytes(200, 12) is 200 to 211. The count defaults to 32,
// the group key size; the tests pass 31 or 33 to get keys just off it.
QByteArray bytes(int first, int count = 32)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(first + i));
    return out;
}

// The two keys share no byte value: 1 to 32 here and 100 to 131 below.
const QByteArray kKey = bytes(1);
const QByteArray kOtherKey = bytes(100);

QString b64(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

// nonce ‖ tag ‖ ciphertext under a fixed nonce, written out by hand.
QString payloadOf(const QByteArray &key, const QByteArray &plaintext)
{
    // A fixed nonce makes the envelope the same on every run. Twelve bytes is the length the cut
    // points in the tests rely on.
    const QByteArray nonce = bytes(200, 12);
    const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, plaintext);
    return b64(nonce + sealed.tag + sealed.ciphertext);
}

// Fingerprint and payload come from the same key, so a table row reaches the fingerprint mismatch
// just by opening with a different one.
QString v1Envelope(const QByteArray &key, const QByteArray &plaintext)
{
    return kGroupEnvelopeV1Prefix + keyFingerprint(key) + QLatin1Char(':') + payloadOf(key, plaintext);
}

QString withTagFlipped(const QString &envelope)
{
    // The base64 alphabet has no colon, so the last colon is where the payload starts, whatever
    // stands before it.
    const qsizetype at = envelope.lastIndexOf(QLatin1Char(':')) + 1;
    QByteArray raw = QByteArray::fromBase64(envelope.mid(at).toLatin1());
    // The nonce takes bytes 0 to 11 and the tag 12 to 27, so byte 20 is inside the tag. Nonce,
    // ciphertext and fingerprint stay intact, and the failure can come from authentication alone.
    raw[20] = char(raw[20] ^ 0x01);
    return envelope.left(at) + b64(raw);
}

// What a failed opening must report. `actual` is nullopt when there was no usable key to take a
// fingerprint from, and `messageStart` is compared as a prefix because the MAC failure text ends
// in a variable detail.
struct Desync
{
    QString expected;
    std::optional<QString> actual;
    QString messageStart;
};

struct EnvelopeCase
{
    const char *name;
    QString text;
    std::optional<QByteArray> key;
    // A QString means the call returns that text; a Desync means it throws.
    std::variant<QString, Desync> result;
};

TEST(GroupEnvelope, SealedTextsOpenWithTheirKeyAndCarryItsFingerprint)
{
    const QString sealed = GroupE2eeManager::encryptWithGroupKey(QStringLiteral("привет, группа"), kKey);
    const QStringList parts = sealed.split(QLatin1Char(':'));
    // Prefix, version, fingerprint and payload. This has to be an ASSERT, since the at() calls
    // below would index past the end of a shorter list.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0) + QLatin1Char(':') + parts.at(1), QStringLiteral("GRP_E2E:v1"));
    EXPECT_EQ(parts.at(2), keyFingerprint(kKey));
    // The payload opens with the primitive itself: nonce ‖ tag ‖ ciphertext, no associated data.
    const QByteArray raw = QByteArray::fromBase64(parts.at(3).toLatin1());
    // Cut at 12 and 28: twelve bytes of nonce, sixteen of tag, the rest ciphertext. Going round
    // decryptWithGroupKey pins the wire layout itself, which a plain round trip would not notice
    // changing.
    const auto opened = crypto::chachaOpen(kKey, raw.left(12), raw.mid(12, 16), raw.mid(28));
    ASSERT_TRUE(opened);
    EXPECT_EQ(QString::fromUtf8(*opened), QStringLiteral("привет, группа"));
    EXPECT_EQ(GroupE2eeManager::decryptWithGroupKey(sealed, kKey), QStringLiteral("привет, группа"));
    // A fresh nonce each time.
    EXPECT_NE(GroupE2eeManager::encryptWithGroupKey(QStringLiteral("x"), kKey),
        GroupE2eeManager::encryptWithGroupKey(QStringLiteral("x"), kKey));
    // One byte short of a key: sealing refuses it with an exception instead of padding it or
    // returning the text.
    EXPECT_THROW(GroupE2eeManager::encryptWithGroupKey(QStringLiteral("x"), bytes(1, 31)), E2eeError);
}

TEST(GroupEnvelope, OpeningFollowsTheEnvelopeAndTheStoredKey)
{
    const QString mismatch = QStringLiteral("Ключ группы отсутствует или его отпечаток не совпадает");
    const QString macFailure = QStringLiteral("Ошибка дешифрования MAC группы: ");
    const QString fp = keyFingerprint(kKey);
    const QString otherFp = keyFingerprint(kOtherKey);
    const QString sealed = v1Envelope(kKey, "секрет");
    const QString legacy = kGroupEnvelopePrefix + payloadOf(kKey, "старый");
    // 27 bytes, one less than the 28 that nonce and tag take. With a matching fingerprint such a
    // payload is handed back as its base64 text and raises no desync.
    const QString shortPayload = b64(bytes(5, 27));

    // Three rules decide the outcome. A v1 fingerprint is compared before decryption, so a wrong,
    // absent or empty key gives the mismatch message. Past that, a bad tag, undecodable base64 or
    // plaintext that is not UTF-8 counts as a MAC failure. Without a fingerprint in the envelope
    // the expected value is the word "legacy" and whatever key is stored gets tried. The "~" in
    // the URL-safe row guarantees a character outside the alphabet even if the payload had no + or
    // / to replace.
    const std::vector<EnvelopeCase> cases = {
        { "plain text stays", QStringLiteral("просто текст"), kKey, QStringLiteral("просто текст") },
        { "plain text without a key stays", QStringLiteral("hi"), std::nullopt, QStringLiteral("hi") },
        { "v1 with its key", sealed, kKey, QStringLiteral("секрет") },
        { "surrounding white space", QStringLiteral("  ") + sealed + QStringLiteral("\n"), kKey,
            QStringLiteral("секрет") },
        { "v1 with another key", sealed, kOtherKey, Desync { fp, otherFp, mismatch } },
        { "v1 without a key", sealed, std::nullopt, Desync { fp, std::nullopt, mismatch } },
        { "v1 with an empty key", sealed, QByteArray(), Desync { fp, std::nullopt, mismatch } },
        { "matching fingerprint, wrong tag", withTagFlipped(sealed), kKey, Desync { fp, fp, macFailure } },
        { "payload shorter than nonce and tag", kGroupEnvelopeV1Prefix + fp + QLatin1Char(':') + shortPayload,
            kKey, shortPayload },
        { "payload in the URL-safe alphabet is not repaired",
            QString(sealed)
                    .replace(QLatin1Char('+'), QLatin1Char('-'))
                    .replace(QLatin1Char('/'), QLatin1Char('_'))
                + QStringLiteral("~"),
            kKey, Desync { fp, fp, macFailure } },
        { "ciphertext that is no UTF-8", v1Envelope(kKey, QByteArray("\xff\xfe", 2)), kKey,
            Desync { fp, fp, macFailure } },
        { "legacy opens with any stored key", legacy, kKey, QStringLiteral("старый") },
        { "legacy without a key", legacy, std::nullopt,
            Desync { QStringLiteral("legacy"), std::nullopt, mismatch } },
        { "legacy with the wrong key", legacy, kOtherKey,
            Desync { QStringLiteral("legacy"), otherFp, macFailure } },
        { "v1 with three parts reads as legacy", kGroupEnvelopeV1Prefix + fp, kKey,
            Desync { QStringLiteral("legacy"), fp, macFailure } },
    };

    for (const EnvelopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (const QString *plain = std::get_if<QString>(&c.result)) {
            EXPECT_EQ(GroupE2eeManager::decryptWithGroupKey(c.text, c.key), *plain);
            continue;
        }
        const Desync &want = std::get<Desync>(c.result);
        try {
            GroupE2eeManager::decryptWithGroupKey(c.text, c.key);
            // Reached when the call returned normally. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << "opened";
        } catch (const GroupKeyDesyncException &e) {
            EXPECT_EQ(e.expected(), want.expected);
            EXPECT_EQ(e.actual(), want.actual);
            EXPECT_TRUE(e.message().startsWith(want.messageStart)) << e.message().toStdString();
        }
    }
}

TEST(GroupEnvelope, DesyncTextNamesBothFingerprints)
{
    // A missing actual fingerprint is printed as "null", as the second check shows.
    EXPECT_EQ(
        GroupKeyDesyncException(QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("нет")).text(),
        QStringLiteral("GroupKeyDesyncException: нет (Ожидался: abc, Актуальный: def)"));
    EXPECT_EQ(GroupKeyDesyncException(QStringLiteral("legacy"), std::nullopt, QStringLiteral("нет")).text(),
        QStringLiteral("GroupKeyDesyncException: нет (Ожидался: legacy, Актуальный: null)"));
}

// Three users' key pairs, each in a store of its own.
class GroupKeyWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wrappers hold no keys of their own; they work through the managers, so the pairs
        // must exist before a test seals or opens.
        alicePublic = runTask(alice.generateAndStoreKeyPair());
        bobPublic = runTask(bob.generateAndStoreKeyPair());
        carolPublic = runTask(carol.generateAndStoreKeyPair());
    }

    // What Alice seals for `recipient` as the inner one-to-one envelope.
    QString innerFor(const QString &plaintext, const QByteArray &recipient)
    {
        return runTask(alice.encryptForPeer(plaintext, recipient));
    }
    static QString outer(const QString &inner)
    {
        // The outer fingerprint is a dummy on purpose. Cases built this way still open, so
        // acceptance rests on the inner envelope and not on this label.
        return QStringLiteral("GK_E2E:v1:whatever:") + b64(inner.toUtf8());
    }

    MemorySecureStore aliceStore, bobStore, carolStore;
    // Each manager is built on its store and each wrapper on its manager. Members are initialised
    // in declaration order and destroyed in reverse, so stores, managers and wrappers must stay in
    // this order.
    E2eeManager alice { aliceStore }, bob { bobStore }, carol { carolStore };
    GroupKeyWrapper aliceWrapper { alice }, bobWrapper { bob };
    QByteArray alicePublic, bobPublic, carolPublic;
};

TEST_F(GroupKeyWrapperTest, AKeySealedForAMemberOpensOnlyOnThatMembersSide)
{
    const QByteArray key = GroupKeyWrapper::generateGroupKey();
    ASSERT_EQ(key.size(), 32);
    EXPECT_NE(key, GroupKeyWrapper::generateGroupKey());

    const QString envelope = runTask(aliceWrapper.seal(key, bobPublic));
    EXPECT_TRUE(
        envelope.startsWith(kGroupKeyEnvelopeV1Prefix + keyFingerprint(bobPublic) + QLatin1Char(':')));
    // The opener passes the sender's public key, not its own; its private half comes from its own
    // store.
    EXPECT_EQ(runTask(bobWrapper.open(envelope, alicePublic)), key);

    GroupKeyWrapper carolWrapper(carol);
    // Carol has the right sender key and an intact envelope, but it was sealed for Bob.
    EXPECT_THROW(runTask(carolWrapper.open(envelope, alicePublic)), KeyDesyncException);
    // Sealing never falls back to the clear key.
    EXPECT_THROW(runTask(aliceWrapper.seal(key, bytes(1, 31))), std::exception);
}

TEST_F(GroupKeyWrapperTest, OnlyAKeySealedForThisUserIsAccepted)
{
    const QByteArray key = bytes(50);
    const QString sealedForBob = innerFor(b64(key), bobPublic);
    // The same sealed text named after the sender, as a sender's own copy would be.
    QString namedAfterSender = sealedForBob;
    // The ciphertext is left alone and just the name in the inner envelope changes, so the refusal
    // below is due to whom the envelope names.
    namedAfterSender.replace(keyFingerprint(bobPublic), keyFingerprint(alicePublic));

    struct Case
    {
        const char *name;
        QString envelope;
        std::optional<QByteArray> key; // nullopt: KeyDesyncException
    };
    // Bob opens every row with Alice's public key. Wrapping the inner text in base64 is no
    // protection, so a key that arrives without real sealing is refused, and so is a properly
    // sealed text that does not decode to exactly 32 bytes.
    const std::vector<Case> cases = {
        { "v1 sealed for this user", outer(sealedForBob), key },
        { "legacy outer form", kGroupKeyEnvelopePrefix + b64(sealedForBob.toUtf8()), key },
        { "the key in clear, planted by anyone", outer(b64(key)), std::nullopt },
        { "an inner text that is no envelope", outer(QStringLiteral("hello")), std::nullopt },
        { "an envelope for another member", outer(innerFor(b64(key), carolPublic)), std::nullopt },
        { "an envelope named after the sender", outer(namedAfterSender), std::nullopt },
        { "a key of 31 bytes", outer(innerFor(b64(bytes(50, 31)), bobPublic)), std::nullopt },
        { "a key of 33 bytes", outer(innerFor(b64(bytes(50, 33)), bobPublic)), std::nullopt },
        { "a placeholder", outer(innerFor(QStringLiteral("🔒 [Зашифрованное сообщение]"), bobPublic)),
            std::nullopt },
        { "v1 with three parts", kGroupKeyEnvelopeV1Prefix + b64(sealedForBob.toUtf8()), std::nullopt },
        { "a body that is no base64", QStringLiteral("GK_E2E:v1:fp:***"), std::nullopt },
        { "a body that is no UTF-8", QStringLiteral("GK_E2E:v1:fp:") + b64(QByteArray("\xff\xff", 2)),
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key) {
            EXPECT_EQ(runTask(bobWrapper.open(c.envelope, alicePublic)), *c.key);
            continue;
        }
        try {
            runTask(bobWrapper.open(c.envelope, alicePublic));
            ADD_FAILURE() << "accepted";
        } catch (const KeyDesyncException &e) {
            // The exception carries the sender's fingerprint as expected and a fixed word as
            // received, whichever layer failed, so the caller sees one uniform error.
            EXPECT_EQ(e.expected(), keyFingerprint(alicePublic));
            EXPECT_EQ(e.received(), QStringLiteral("invalid"));
            EXPECT_EQ(e.message(), QStringLiteral("Не удалось расшифровать групповой ключ 1-to-1 конвертом"));
        }
    }

    // Opened with a key that is not the sender's.
    EXPECT_THROW(runTask(bobWrapper.open(outer(sealedForBob), carolPublic)), KeyDesyncException);
    // A text without the group key prefix is a structural error with its own message, told apart
    // from a group key envelope that fails to open.
    try {
        runTask(bobWrapper.open(QStringLiteral("E2E:v1:abc:def"), alicePublic));
        ADD_FAILURE() << "accepted";
    } catch (const E2eeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Некорректная структура группового конверта ключа"));
    }
}

} // namespace
