/*
 * Exercises the end-to-end encryption manager against fixed key pairs and an envelope sealed
 * independently. The main fixture keeps three managers over in-memory stores: Alice and Bob hold
 * known keys, Carol none until a test gives her some. Texts travel in an envelope that names the
 * recipient's fingerprint and carries base64 of nonce, tag and ciphertext; the secret comes from
 * the reader's private key and the peer's public key. The later parts cover a manager destroyed
 * during a key read, and the transfer of a private key between devices, which uses the same
 * payload layout without the envelope.
 */
#include "core/async/latch.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/key_desync_exception.h"
#include "security/key_format.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <gtest/gtest.h>

namespace {

const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);

// RFC 7748's example key pairs.
const QByteArray kAlicePrivate
    = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kAlicePublic
    = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray kBobPrivate
    = QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray kBobPublic
    = QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const QString kBobFingerprint = QStringLiteral("f35e5616160a");

// Alice's "Привет, Боб! 👋" for Bob, sealed independently with their raw X25519
// secret and the nonce 01 02 … 0c.
const QString kKnownEnvelope = QStringLiteral(
    "E2E:v1:f35e5616160a:AQIDBAUGBwgJCgsMZstVaDpLRbPwONYK08FHy3DZ9UtBf9KLm0p6exlCdVZKr4VjlmcVZ3sI");
const QString kKnownText = QStringLiteral("Привет, Боб! 👋");

constexpr qint64 kAliceId = 1;
constexpr qint64 kBobId = 2;

// Everything after the third colon: for E2E:v1:f35e5616160a:AQID… this is AQID…. Base64 has no
// colon, so the payload comes out whole.
QString payloadOf(const QString &envelope)
{
    return envelope.section(QLatin1Char(':'), 3);
}

QCoro::Task<QJsonObject> profileAnswer(QJsonObject profile)
{
    co_return profile;
}

QCoro::Task<QJsonObject> unreachableProfile()
{
    throw std::runtime_error("no connection");
    // Never reached, but a co_return makes this function a coroutine, so the error arrives when
    // the task is awaited instead of escaping from the call.
    co_return QJsonObject();
}

class E2eeManagerTest : public ::testing::Test
{
protected:
    // Carol's store stays empty: she serves as a user with no key and, after
    // generateAndStoreKeyPair, as a stranger to the conversation.
    void SetUp() override
    {
        aliceStore.put(kEntry, QString::fromLatin1(kAlicePrivate.toBase64()));
        bobStore.put(kEntry, QString::fromLatin1(kBobPrivate.toBase64()));
    }

    QString open(E2eeManager &manager, const QString &text, const QByteArray &peer)
    {
        return runTask(manager.decryptFromPeer(text, peer));
    }

    std::optional<KeyDesyncException> desyncOf(
        E2eeManager &manager, const QString &text, const QByteArray &peer)
    {
        return thrown<KeyDesyncException>([&] { runTask(manager.decryptFromPeer(text, peer)); });
    }

    // Bob's view of a text from Alice, whose key Bob knows as `alicesKey`.
    IncomingText incomingForBob(const QString &text, const QByteArray &alicesKey, qint64 senderId = kAliceId)
    {
        return runTask(bob.decryptIncomingText(text, alicesKey, senderId, kBobId));
    }

    // The stores are declared before the managers that are built on them, so they also outlive
    // them.
    MemorySecureStore aliceStore;
    MemorySecureStore bobStore;
    MemorySecureStore carolStore;
    E2eeManager alice { aliceStore };
    E2eeManager bob { bobStore };
    E2eeManager carol { carolStore };
};

// X25519 gives both sides one secret, so the sender can read back the same envelope. It names
// Bob's key, which is the reader's own for Bob and the peer's for Alice.
TEST_F(E2eeManagerTest, KnownEnvelopeOpensForRecipientAndSender)
{
    EXPECT_EQ(open(bob, kKnownEnvelope, kAlicePublic), kKnownText);
    EXPECT_EQ(open(alice, kKnownEnvelope, kBobPublic), kKnownText);
}

TEST_F(E2eeManagerTest, SealedTextsOpenOnBothSides)
{
    // Covers no bytes at all, colons and an envelope prefix inside the text, a four-byte emoji,
    // and 5000 letters of two bytes each.
    for (const QString &text : { QString(), QStringLiteral("hi"), QStringLiteral("a:b:c E2E:v1: 🔒"),
             QString(5000, QChar(0x0416)) }) {
        const QString envelope = runTask(alice.encryptForPeer(text, kBobPublic));
        EXPECT_TRUE(envelope.startsWith(kPeerEnvelopeV1Prefix + kBobFingerprint + QLatin1Char(':')));
        EXPECT_EQ(envelope.count(QLatin1Char(':')), 3);
        const auto payload = crypto::decodeBase64Strict(payloadOf(envelope));
        ASSERT_TRUE(payload);
        // 12 bytes of nonce and 16 of tag come before the ciphertext, which is as long as the
        // text's UTF-8: hi gives 30 bytes, the 5000 letters 10028.
        EXPECT_EQ(payload->size(), 28 + text.toUtf8().size());
        EXPECT_EQ(open(bob, envelope, kAlicePublic), text);
        EXPECT_EQ(open(alice, envelope, kBobPublic), text);
    }
    // A fresh nonce every time.
    EXPECT_NE(runTask(alice.encryptForPeer(QStringLiteral("same"), kBobPublic)),
        runTask(alice.encryptForPeer(QStringLiteral("same"), kBobPublic)));
}

TEST_F(E2eeManagerTest, ChangedBytesFailTheTagCheck)
{
    const QByteArray payload = *crypto::decodeBase64Strict(payloadOf(kKnownEnvelope));
    // First and last byte of each part: 0 and 11 for the nonce, 12 and 27 for the tag, 28 and the
    // end for the ciphertext.
    for (int index : { 0, 11, 12, 27, 28, int(payload.size()) - 1 }) {
        QByteArray changed = payload;
        changed[index] = char(changed[index] ^ 0x04);
        const QString envelope
            = QStringLiteral("E2E:v1:%1:%2").arg(kBobFingerprint, QString::fromLatin1(changed.toBase64()));
        const auto desync = desyncOf(bob, envelope, kAlicePublic);
        ASSERT_TRUE(desync) << index;
        EXPECT_EQ(desync->message(), QStringLiteral("Несовпадение имитовставки MAC (ключ был изменен)"));
        // The received fingerprint is the one written in the envelope, here Bob's own, while the
        // expected one belongs to the peer key passed in. The two differ even though it was the
        // tag that failed.
        EXPECT_EQ(desync->received(), kBobFingerprint);
        EXPECT_EQ(desync->expected(), keyFingerprint(kAlicePublic));
    }
}

// Two different failures: a fingerprint that is the reader's or the peer's leads on to the tag
// check, and one that belongs to neither is reported as a mismatch of fingerprints.
TEST_F(E2eeManagerTest, WrongKeysAreKeyDesyncs)
{
    const QByteArray carolPublic = runTask(carol.generateAndStoreKeyPair());

    // Bob takes the text for Carol's: the fingerprint is his, the secret is not.
    const auto wrongPeer = desyncOf(bob, kKnownEnvelope, carolPublic);
    ASSERT_TRUE(wrongPeer);
    EXPECT_EQ(wrongPeer->message(), QStringLiteral("Несовпадение имитовставки MAC (ключ был изменен)"));

    // Carol is neither the recipient nor the sender.
    const auto foreign = desyncOf(carol, kKnownEnvelope, kAlicePublic);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(
        foreign->message(), QStringLiteral("Обнаружено расхождение отпечатка публичного ключа собеседника"));
    EXPECT_EQ(foreign->expected(), keyFingerprint(kAlicePublic));
    EXPECT_EQ(foreign->received(), kBobFingerprint);
    EXPECT_EQ(foreign->text(),
        QStringLiteral("KeyDesyncException: Обнаружено расхождение отпечатка публичного ключа "
                       "собеседника (Ожидался: 300c9c9603b9, Получен: f35e5616160a)"));
    EXPECT_EQ(QString::fromUtf8(foreign->what()), foreign->text());
}

// The legacy form is the E2E: prefix with the payload straight after it. With no fingerprint to
// compare, a wrong key shows only at the tag check, and the word legacy fills the received field.
TEST_F(E2eeManagerTest, LegacyEnvelopeWithoutFingerprint)
{
    const QString payload = payloadOf(kKnownEnvelope);
    EXPECT_EQ(open(bob, kPeerEnvelopePrefix + payload, kAlicePublic), kKnownText);
    EXPECT_EQ(
        open(bob, QStringLiteral("  E2E:  ") + payload + QStringLiteral("\n"), kAlicePublic), kKnownText);

    const QByteArray carolPublic = runTask(carol.generateAndStoreKeyPair());
    const auto desync = desyncOf(bob, kPeerEnvelopePrefix + payload, carolPublic);
    ASSERT_TRUE(desync);
    EXPECT_EQ(desync->received(), QStringLiteral("legacy"));

    // Three parts only: read as legacy, whose payload "v1:…" is no base64.
    const auto threeParts = desyncOf(bob, kPeerEnvelopeV1Prefix + payload, kAlicePublic);
    ASSERT_TRUE(threeParts);
    EXPECT_EQ(threeParts->received(), QStringLiteral("legacy"));
    EXPECT_TRUE(threeParts->message().startsWith(QStringLiteral("Ошибка дешифрования: ")));
    // decryptIncomingText turns the same failure into placeholder text instead of an exception.
    EXPECT_EQ(incomingForBob(kPeerEnvelopeV1Prefix + payload, kAlicePublic).displayText,
        encryptedMessagePlaceholder());
}

TEST_F(E2eeManagerTest, PayloadSpellingsOpenLikeTheCleanForm)
{
    // Find a seal whose base64 shows "+" or "/" and padding, to exercise each rewrite.
    QString envelope;
    // One byte of text makes 29 bytes of payload, so 40 characters that end in a single padding
    // sign. Only + or / is left to the random bytes, and 200 tries make their absence practically
    // impossible.
    for (int i = 0; i < 200; ++i) {
        envelope = runTask(alice.encryptForPeer(QStringLiteral("x"), kBobPublic));
        const QString payload = payloadOf(envelope);
        if ((payload.contains(QLatin1Char('+')) || payload.contains(QLatin1Char('/')))
            && payload.endsWith(QLatin1Char('=')))
            break;
    }
    const QString head = envelope.section(QLatin1Char(':'), 0, 2) + QLatin1Char(':');
    QString payload = payloadOf(envelope);
    QString wrapped = payload;
    // Inserting at 20 before 8 keeps both offsets those of the original payload.
    wrapped.insert(20, QStringLiteral("\r\n")).insert(8, QStringLiteral(" \t"));
    QString urlSafe = payload;
    urlSafe.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
    QString unpadded = payload;
    while (unpadded.endsWith(QLatin1Char('=')))
        unpadded.chop(1);
    // decodeBase64Strict refuses blanks, URL-safe signs and dropped padding, so these spellings
    // must be brought to the canonical form before they can pass it.
    for (const QString &spelling : { payload, wrapped, urlSafe, unpadded })
        EXPECT_EQ(open(bob, head + spelling, kAlicePublic), QStringLiteral("x")) << spelling.toStdString();
}

TEST_F(E2eeManagerTest, ShortOrPlainTextsAreNotOpened)
{
    // 27 bytes is one short of nonce and tag. Such a payload is not an error here: it comes back
    // as text, with the envelope's head removed.
    const QString shortPayload = QString::fromLatin1(QByteArray(27, '\x5a').toBase64());
    EXPECT_EQ(
        open(bob, kPeerEnvelopeV1Prefix + kBobFingerprint + QLatin1Char(':') + shortPayload, kAlicePublic),
        shortPayload);
    EXPECT_EQ(open(bob, QStringLiteral("  just text  "), kAlicePublic), QStringLiteral("  just text  "));
}

// A missing key is an E2eeError when sealing, but when opening it arrives wrapped in a
// KeyDesyncException whose message keeps the cause.
TEST_F(E2eeManagerTest, NoPrivateKeyFailsBothWays)
{
    const auto sealing
        = thrown<E2eeError>([&] { runTask(carol.encryptForPeer(QStringLiteral("x"), kBobPublic)); });
    ASSERT_TRUE(sealing);
    EXPECT_EQ(sealing->message(), QStringLiteral("Приватный ключ не найден в SecureStorage"));

    // The legacy form names no fingerprint, so no mismatch of fingerprints can be reported before
    // the missing key.
    const QString legacy = kPeerEnvelopePrefix + payloadOf(kKnownEnvelope);
    const auto opening = desyncOf(carol, legacy, kAlicePublic);
    ASSERT_TRUE(opening);
    EXPECT_EQ(
        opening->message(), QStringLiteral("Ошибка дешифрования: Приватный ключ не найден в SecureStorage"));
}

TEST_F(E2eeManagerTest, SealingRefusesBadPeerKeysAndUnreachableStore)
{
    // Empty, 31 bytes, 33 bytes, and the all-zero point, which has the right length but yields an
    // all-zero secret.
    for (const QByteArray &peer :
        { QByteArray(), kBobPublic.left(31), kBobPublic + '\0', QByteArray(32, '\0') })
        EXPECT_THROW(runTask(alice.encryptForPeer(QStringLiteral("x"), peer)), std::exception)
            << peer.toHex().data();

    // An unreachable store must not look like a missing key, so the exception type differs. No
    // seal has succeeded yet, so no cached shared key can cover up the failure.
    aliceStore.setUnreachable(true);
    EXPECT_THROW(runTask(alice.encryptForPeer(QStringLiteral("x"), kBobPublic)), SecureStoreError);
}

TEST_F(E2eeManagerTest, GeneratedKeysAreStoredAndRecoverable)
{
    const QByteArray publicKey = runTask(carol.generateAndStoreKeyPair());
    const auto stored = carolStore.peek(kEntry);
    ASSERT_TRUE(stored);
    const auto privateKey = crypto::decodeBase64Strict(*stored);
    ASSERT_TRUE(privateKey);
    ASSERT_EQ(privateKey->size(), 32);
    // The phrase carries the first 16 bytes; the key must be nothing more.
    EXPECT_EQ(privateKey->left(16), privateKey->mid(16));
    EXPECT_EQ(publicKey, crypto::x25519PublicKey(*privateKey));
    EXPECT_EQ(E2eeManager::publicKeyFor(*privateKey), publicKey);

    EXPECT_NE(runTask(carol.generateAndStoreKeyPair()), publicKey);

    const X25519KeyPair pair = E2eeManager::newKeyPair();
    EXPECT_EQ(crypto::x25519PublicKey(pair.privateKey), pair.publicKey);
    EXPECT_THROW(E2eeManager::publicKeyFor(QByteArray(31, 'k')), E2eeError);
}

TEST_F(E2eeManagerTest, SharedKeyCacheIsEmptiedWhenTheKeyChanges)
{
    // Sealing leaves one shared key in the cache, and asking again for the same peer adds none.
    runTask(alice.encryptForPeer(QStringLiteral("x"), kBobPublic));
    EXPECT_EQ(alice.cachedKeyCount(), 1);
    // The shared key is the bare X25519 result, with no derivation step after it.
    EXPECT_EQ(runTask(alice.sharedKeyFor(kBobPublic)), crypto::x25519(kAlicePrivate, kBobPublic));
    EXPECT_EQ(alice.cachedKeyCount(), 1);

    alice.clearKeyCache();
    EXPECT_EQ(alice.cachedKeyCount(), 0);

    // Refills the cache after the explicit clearing, so the zero below is the doing of the new key
    // pair.
    runTask(alice.sharedKeyFor(kBobPublic));
    const QByteArray newPublic = runTask(alice.generateAndStoreKeyPair());
    EXPECT_EQ(alice.cachedKeyCount(), 0);
    // The new key is used from now on: Bob opens with Alice's new public key only.
    const QString envelope = runTask(alice.encryptForPeer(QStringLiteral("after"), kBobPublic));
    EXPECT_EQ(open(bob, envelope, newPublic), QStringLiteral("after"));
    EXPECT_TRUE(desyncOf(bob, envelope, kAlicePublic));

    runTask(alice.sharedKeyFor(kBobPublic));
    // Secrets in the cache belong to the former private key, so importing a key must drop them
    // just as generating one does.
    runTask(alice.storePrivateKey(QString::fromLatin1(kAlicePrivate.toBase64())));
    EXPECT_EQ(alice.cachedKeyCount(), 0);
}

TEST_F(E2eeManagerTest, StoredKeyMustBeBase64OfExactly32Bytes)
{
    const QString good = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
    // Blanks around the text are tolerated but not saved.
    runTask(carol.storePrivateKey(QStringLiteral(" ") + good + QStringLiteral("\n")));
    EXPECT_EQ(carolStore.peek(kEntry), good);

    // The hex form is the subtle one: its 64 characters are all in the base64 alphabet and decode
    // without fault, but to 48 bytes. The URL-safe case needs the forced - because bytes of 0x07
    // encode to BwcH again and again, which has no sign that differs between the alphabets.
    const QString refused[] = {
        QString(),
        QStringLiteral("not base64 at all"),
        QString::fromLatin1(QByteArray(31, '\x07').toBase64()),
        QString::fromLatin1(QByteArray(33, '\x07').toBase64()),
        QString::fromLatin1(QByteArray(32, '\x07').toHex()),
        QString::fromLatin1(QByteArray(32, '\x07').toBase64(QByteArray::OmitTrailingEquals)),
        QString::fromLatin1(QByteArray(32, '\x07').toBase64(QByteArray::Base64UrlEncoding))
            .replace(7, 1, QLatin1Char('-')),
    };
    // Each refused text must fail before anything is written, which leaves Bob's earlier key in
    // the store.
    for (const QString &text : refused) {
        EXPECT_FALSE(E2eeManager::decodePrivateKeyText(text)) << text.toStdString();
        EXPECT_THROW(runTask(bob.storePrivateKey(text)), E2eeError) << text.toStdString();
        EXPECT_EQ(bobStore.peek(kEntry), QString::fromLatin1(kBobPrivate.toBase64()));
    }
}

TEST_F(E2eeManagerTest, MyFingerprintAndPublicKey)
{
    EXPECT_EQ(runTask(bob.myPublicKey()), kBobPublic);
    EXPECT_EQ(runTask(bob.myFingerprint()), kBobFingerprint);
    // Once warm, opening messages needs the key store no more.
    EXPECT_EQ(open(bob, kKnownEnvelope, kAlicePublic), kKnownText);
    bobStore.setUnreachable(true);
    EXPECT_EQ(runTask(bob.myFingerprint()), kBobFingerprint);
    EXPECT_EQ(open(bob, kKnownEnvelope, kAlicePublic), kKnownText);
    bobStore.setUnreachable(false);
    const QByteArray newPublic = runTask(bob.generateAndStoreKeyPair());
    // The remembered fingerprint must follow the new key.
    EXPECT_EQ(runTask(bob.myFingerprint()), keyFingerprint(newPublic));

    EXPECT_EQ(runTask(bob.myPublicKey()), newPublic);

    // No key and a damaged key both give no value from these getters; sealing with the damaged one
    // still throws.
    EXPECT_EQ(runTask(carol.myFingerprint()), std::nullopt);
    EXPECT_EQ(runTask(carol.myPublicKey()), std::nullopt);
    carolStore.put(kEntry, QStringLiteral("damaged"));
    EXPECT_EQ(runTask(carol.myFingerprint()), std::nullopt);
    EXPECT_EQ(runTask(carol.myPublicKey()), std::nullopt);
    EXPECT_THROW(runTask(carol.encryptForPeer(QStringLiteral("x"), kBobPublic)), E2eeError);
}

TEST_F(E2eeManagerTest, IncomingTextsThatAreNoEnvelopePassThrough)
{
    // Holds an envelope prefix inside JSON; as the text does not start with it, it is not taken
    // for an envelope.
    const QString deviceMap = QStringLiteral("{\"device_payloads\":{\"1\":\"E2E:v1:abc\"}}");
    // Decodes to 30 bytes, enough for nonce and tag, yet without a prefix it stays plain text.
    const QString base64Like = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNk");
    ASSERT_EQ(base64Like.size(), 40);
    // Each row gives the text, the peer key if known, and what is shown; texts are trimmed, and a
    // missing one shows as empty.
    const struct
    {
        std::optional<QString> text;
        std::optional<QByteArray> peer;
        QString shown;
    } cases[] = {
        { std::nullopt, kAlicePublic, QString() },
        { QString(), kAlicePublic, QString() },
        { QStringLiteral("  hello  "), kAlicePublic, QStringLiteral("hello") },
        { QString(3000, QLatin1Char('z')), kAlicePublic, QString(3000, QLatin1Char('z')) },
        { deviceMap, kAlicePublic, deviceMap },
        { base64Like, kAlicePublic, base64Like },
        // an envelope whose sender has no known key is left as it is
        { QStringLiteral(" ") + kKnownEnvelope, std::nullopt, kKnownEnvelope },
    };
    for (const auto &c : cases) {
        const IncomingText shown = runTask(bob.decryptIncomingText(c.text, c.peer, kAliceId, kBobId));
        EXPECT_EQ(shown.displayText, c.shown);
        EXPECT_FALSE(shown.replacementPeerKey);
    }
    const IncomingText opened = incomingForBob(kKnownEnvelope, kAlicePublic);
    EXPECT_EQ(opened.displayText, kKnownText);
    EXPECT_FALSE(opened.replacementPeerKey);

    EXPECT_EQ(
        runTask(bob.decryptEditedText(QStringLiteral(" edited "), kAlicePublic)), QStringLiteral("edited"));
    EXPECT_EQ(runTask(bob.decryptEditedText(kKnownEnvelope, kAlicePublic)), kKnownText);
    // Unlike decryptIncomingText, decryptEditedText lets the desync through to its caller.
    EXPECT_THROW(runTask(bob.decryptEditedText(kKnownEnvelope, kBobPublic)), KeyDesyncException);
}

TEST_F(E2eeManagerTest, SelfHealingTakesTheSendersCurrentKey)
{
    // Alice got new keys; Bob still holds her old public key.
    const QByteArray newAlicePublic = runTask(alice.generateAndStoreKeyPair());
    const QString envelope = runTask(alice.encryptForPeer(QStringLiteral("new keys"), kBobPublic));

    QList<qint64> lookedUp;
    QJsonObject profile { { QStringLiteral("id"), kAliceId },
        { QStringLiteral("public_key"), QString::fromLatin1(newAlicePublic.toBase64()) } };
    // The lambda refers to lookedUp and profile themselves, so the changes made to them further
    // down alter later lookups.
    bob.setProfileLookup([&](qint64 id) {
        lookedUp.append(id);
        return profileAnswer(profile);
    });

    // Healing does not retry by itself: this call shows the placeholder and hands back the new
    // key, and the caller opens the text again with it.
    const IncomingText healed = incomingForBob(envelope, kAlicePublic);
    EXPECT_EQ(healed.displayText, encryptedMessagePlaceholder());
    EXPECT_EQ(healed.replacementPeerKey, newAlicePublic);
    EXPECT_EQ(lookedUp, QList<qint64> { kAliceId });
    EXPECT_EQ(incomingForBob(envelope, newAlicePublic).displayText, QStringLiteral("new keys"));

    // Bob's own copy of a message names Alice's key: nothing to learn about hers.
    lookedUp.clear();
    const QString ownCopy = runTask(bob.encryptForPeer(QStringLiteral("mine"), kAlicePublic));
    // Sender and reader are the same id here, so no profile is fetched although the fingerprint
    // matches neither key.
    const IncomingText own = runTask(bob.decryptIncomingText(ownCopy, newAlicePublic, kBobId, kBobId));
    EXPECT_EQ(own.displayText, encryptedMessagePlaceholder());
    EXPECT_FALSE(own.replacementPeerKey);
    EXPECT_TRUE(lookedUp.isEmpty());

    // A profile without a usable key replaces nothing.
    for (const QJsonValue &key :
        { QJsonValue(), QJsonValue(QString()), QJsonValue(QStringLiteral("AAEC")) }) {
        // Null, empty, and AAEC, which is good base64 but decodes to 3 bytes instead of 32.
        profile[QStringLiteral("public_key")] = key;
        EXPECT_FALSE(incomingForBob(envelope, kAlicePublic).replacementPeerKey);
    }

    // A failed lookup is swallowed, and the reader still gets the placeholder.
    bob.setProfileLookup([](qint64) { return unreachableProfile(); });
    const IncomingText offline = incomingForBob(envelope, kAlicePublic);
    EXPECT_EQ(offline.displayText, encryptedMessagePlaceholder());
    EXPECT_FALSE(offline.replacementPeerKey);
}

} // namespace

namespace {

// Answers reads only once the test opens the gate, as a keyring that asks
// the user would.
class GatedSecureStore final : public SecureStore
{
public:
    // Suspends while the gate is closed; only reads wait, writes and removals go straight to the
    // inner store.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await gate.wait();
        co_return co_await inner.read(std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }
    QCoro::Task<void> removeAll() override { return inner.removeAll(); }

    MemorySecureStore inner;
    Latch gate { false };
};

// Reports through pointers, because the result appears after the call has returned. It uses the
// manager only to start the seal, so the manager may be gone when it resumes; sealed and failed
// must still exist then.
QCoro::Task<void> sealAndNote(E2eeManager *manager, std::optional<QString> *sealed, bool *failed)
{
    try {
        *sealed = co_await manager->sealForSelf(QStringLiteral("черновик"));
    } catch (const E2eeError &) {
        *failed = true;
    }
}

} // namespace

TEST(E2eeManagerLifetimeTest, ASealForSelfWhoseManagerGoesDuringTheKeyReadTouchesNothingOfIt)
{
    GatedSecureStore store;
    store.inner.put(kEntry, QString::fromLatin1(kAlicePrivate.toBase64()));
    for (const bool managerStays : { true, false }) {
        SCOPED_TRACE(managerStays ? "the manager stays" : "the manager goes");
        store.gate.close();
        auto manager = std::make_unique<E2eeManager>(store);
        std::optional<QString> sealed;
        bool failed = false;
        // The task runs up to the gate at once and goes on after the returned handle is dropped;
        // it finishes when the gate opens, while the variables it writes to are still in scope.
        sealAndNote(manager.get(), &sealed, &failed);
        if (!managerStays)
            manager.reset();
        store.gate.open();
        EXPECT_EQ(sealed.has_value(), managerStays);
        // A seal cut off from its manager must end in an E2eeError, not in silence.
        EXPECT_EQ(failed, !managerStays);
        if (sealed) {
            // A seal for oneself uses one's own public key as the peer key.
            EXPECT_EQ(runTask(manager->decryptFromPeer(*sealed, kAlicePublic)), QStringLiteral("черновик"));
        }
    }
}

namespace {

const X25519KeyPair kBobPair { kBobPrivate, kBobPublic };
const X25519KeyPair kAlicePair { kAlicePrivate, kAlicePublic };

std::optional<E2eeError> transferError(
    const QString &encryptedKey, const X25519KeyPair &temporary, const QByteArray &ephemeralPublicKey)
{
    return thrown<E2eeError>(
        [&] { E2eeManager::openKeyTransfer(encryptedKey, temporary, ephemeralPublicKey); });
}

TEST(KeyTransferTest, OpensAPayloadSealedElsewhereWithTheSameSecret)
{
    // The known envelope's payload is a transfer from Alice's pair to Bob's.
    EXPECT_EQ(E2eeManager::openKeyTransfer(payloadOf(kKnownEnvelope), kBobPair, kAlicePublic), kKnownText);
}

TEST(KeyTransferTest, SealedKeysOpenOnlyForTheTemporaryPair)
{
    const X25519KeyPair temporary = E2eeManager::newKeyPair();
    const X25519KeyPair ephemeral = E2eeManager::newKeyPair();
    const QString keyText = QString::fromLatin1(crypto::randomBytes(32).toBase64());

    const KeyTransferPayload payload = E2eeManager::sealKeyTransfer(keyText, ephemeral, temporary.publicKey);
    EXPECT_EQ(payload.ephemeralPublicKey, QString::fromLatin1(ephemeral.publicKey.toBase64()));
    const QByteArray raw = *crypto::decodeBase64Strict(payload.encryptedKey);
    // The base64 text itself is sealed, 44 characters, so the whole is 72 bytes.
    EXPECT_EQ(raw.size(), 12 + 16 + keyText.size());
    EXPECT_EQ(E2eeManager::openKeyTransfer(payload.encryptedKey, temporary, ephemeral.publicKey), keyText);
    // A fresh nonce each time.
    EXPECT_NE(E2eeManager::sealKeyTransfer(keyText, ephemeral, temporary.publicKey).encryptedKey,
        payload.encryptedKey);

    // Another device's pair, or a key the server swapped in, opens nothing.
    EXPECT_TRUE(transferError(payload.encryptedKey, E2eeManager::newKeyPair(), ephemeral.publicKey));
    EXPECT_TRUE(transferError(payload.encryptedKey, temporary, E2eeManager::newKeyPair().publicKey));
    // The edges of nonce, tag and ciphertext again; here each change gives an E2eeError where an
    // envelope would give a KeyDesyncException.
    for (int index : { 0, 11, 12, 27, 28, int(raw.size()) - 1 }) {
        QByteArray changed = raw;
        changed[index] = char(changed[index] ^ 0x01);
        const auto error
            = transferError(QString::fromLatin1(changed.toBase64()), temporary, ephemeral.publicKey);
        EXPECT_TRUE(error) << index;
    }
}

TEST(KeyTransferTest, MalformedPayloadsAndKeysAreRefused)
{
    // Sealing no text leaves just the 12-byte nonce and 16-byte tag, the shortest payload that can
    // be valid.
    const QByteArray sealedEmpty = *crypto::decodeBase64Strict(
        E2eeManager::sealKeyTransfer(QString(), kAlicePair, kBobPublic).encryptedKey);
    ASSERT_EQ(sealedEmpty.size(), 28);
    // Exactly nonce ‖ tag is a valid transfer of an empty text.
    EXPECT_EQ(
        E2eeManager::openKeyTransfer(QString::fromLatin1(sealedEmpty.toBase64()), kBobPair, kAlicePublic),
        QString());

    for (int size : { 0, 1, 27 }) {
        const auto error
            = transferError(QString::fromLatin1(sealedEmpty.left(size).toBase64()), kBobPair, kAlicePublic);
        ASSERT_TRUE(error) << size;
        EXPECT_EQ(error->message(), QStringLiteral("Некорректный размер структуры данных")) << size;
    }

    struct Case
    {
        const char *what;
        QString encryptedKey;
        QByteArray ephemeralPublicKey;
    };
    const QString good = QString::fromLatin1(sealedEmpty.toBase64());
    // Apart from the named fault, each row is good; 28 bytes end in two padding signs, and remove
    // drops both.
    const Case cases[] = {
        { "not base64", QStringLiteral("not base64!"), kAlicePublic },
        { "padding dropped", QString(good).remove(QLatin1Char('=')), kAlicePublic },
        { "short ephemeral key", good, kAlicePublic.left(31) },
        { "all-zero ephemeral key", good, QByteArray(32, '\0') },
    };
    for (const Case &c : cases)
        EXPECT_TRUE(transferError(c.encryptedKey, kBobPair, c.ephemeralPublicKey)) << c.what;

    // The plaintext must be UTF-8: the key text is base64, never raw bytes.
    const crypto::Sealed notUtf8 = crypto::chachaSeal(
        crypto::x25519(kAlicePrivate, kBobPublic), QByteArray(12, '\1'), QByteArray("\xff\xfe", 2));
    // Assembled by hand in the order nonce, tag, ciphertext, with a correct tag, so the refusal
    // can come just from the bytes ff fe not being UTF-8.
    const QString notUtf8Payload
        = QString::fromLatin1((QByteArray(12, '\1') + notUtf8.tag + notUtf8.ciphertext).toBase64());
    EXPECT_TRUE(transferError(notUtf8Payload, kBobPair, kAlicePublic));

    // Sealing checks the recipient too: half a key, and the all-zero point.
    for (const QByteArray &recipient : { kBobPublic.left(16), QByteArray(32, '\0') })
        EXPECT_TRUE(thrown<E2eeError>([&] {
            E2eeManager::sealKeyTransfer(QStringLiteral("k"), kAlicePair, recipient);
        })) << recipient.size();
}

} // namespace
