/*
 * Seals one-to-one texts into envelopes and opens them again with X25519 secrets derived from the
 * private key in the secure store. A secret is derived on first use for a peer and then served
 * from memory; writing another private key empties that cache and moves a generation counter,
 * which tells derivations still waiting for the store that their result is outdated. Incoming
 * texts pass a marker check, a fingerprint check and the cipher, and a mismatch surfaces as a key
 * desync, on which the display path looks up the peer's current key. Coroutines consult a
 * LifeGuard before touching members after a suspension.
 */
#include "security/e2ee_manager.h"

#include "core/async/life_guard.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_error.h"
#include "security/e2ee_placeholders.h"
#include "security/envelope_prefixes.h"
#include "security/key_desync_exception.h"
#include "security/key_format.h"
#include "security/security_log.h"

#include <QDebug>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// nonce ‖ tag: a payload shorter than this carries no ciphertext worth opening.
constexpr int kMinPayloadSize = crypto::kNonceSize + crypto::kTagSize;
// Half a private key: generateAndStoreKeyPair joins two copies, 2 × 16 = 32 bytes.
constexpr int kPhraseEntropySize = 16;

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Leaves the replacement key empty; only the desync path of decryptIncomingText fills it in
// afterwards.
IncomingText shownAs(QString text)
{
    return IncomingText { std::move(text), std::nullopt };
}

// The primitives would refuse a wrong size with std::invalid_argument; checking first gives an
// E2eeError that states the actual size.
void requirePeerKey(QByteArrayView peerPublicKey)
{
    if (peerPublicKey.size() != crypto::kKeySize)
        throw E2eeError(QStringLiteral("публичный ключ собеседника должен занимать 32 байта, а не %1")
                            .arg(peerPublicKey.size()));
}

// Payloads reach us through other clients and servers that wrap lines, use the
// URL-safe alphabet or drop the padding; all of those mean the same bytes.
QByteArray decodePayloadBase64(const QString &payload)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString cleaned = payload;
    cleaned.remove(whitespace);
    // Only the standard alphabet is decoded below, so the two URL-safe characters are mapped to it
    // first.
    cleaned.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // Restores dropped padding: 38 characters get two "=" to reach 40.
    while (cleaned.size() % 4 != 0)
        cleaned.append(QLatin1Char('='));
    auto result = QByteArray::fromBase64Encoding(cleaned.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 cannot represent characters beyond Latin-1, so a round trip that differs from the
    // input means the decoder saw an altered text.
    if (!result || QString::fromLatin1(cleaned.toLatin1()) != cleaned)
        throw E2eeError(QStringLiteral("некорректный base64 в конверте"));
    return result.decoded;
}

} // namespace

E2eeManager::E2eeManager(SecureStore &store, QObject *parent)
    : QObject(parent)
    , m_store(&store)
{ }

E2eeManager::~E2eeManager() = default;

QCoro::Task<QByteArray> E2eeManager::generateAndStoreKeyPair()
{
    // Cleared on both sides of the write: the first clear outdates derivations already under way,
    // the second drops what was derived from the old key while the write was suspended.
    clearKeyCache();
    const QByteArray entropy = crypto::randomBytes(kPhraseEntropySize);
    const QByteArray privateKey = entropy + entropy;
    const QByteArray publicKey = crypto::x25519PublicKey(privateKey);
    const LifeGuard self(this);
    co_await m_store->write(QLatin1String(kPrivateKeyEntry), QString::fromLatin1(privateKey.toBase64()));
    if (self.alive())
        clearKeyCache();
    co_return publicKey;
}

X25519KeyPair E2eeManager::newKeyPair()
{
    X25519KeyPair pair;
    // All 32 bytes are independent here, unlike the two equal halves of the stored key, so no
    // 16-byte phrase can restore this pair.
    pair.privateKey = crypto::randomBytes(crypto::kKeySize);
    pair.publicKey = crypto::x25519PublicKey(pair.privateKey);
    return pair;
}

QByteArray E2eeManager::publicKeyFor(QByteArrayView privateKey)
{
    if (privateKey.size() != crypto::kKeySize)
        throw E2eeError(QStringLiteral("приватный ключ должен занимать 32 байта"));
    return crypto::x25519PublicKey(privateKey);
}

namespace {

// Both ends of a transfer meet here: X25519 gives the same secret for one side's private and the
// other's public key as for the reverse, which is what lets openKeyTransfer undo sealKeyTransfer.
QByteArray transferSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    if (peerPublicKey.size() != crypto::kKeySize)
        throw E2eeError(QStringLiteral("открытый ключ передачи должен занимать 32 байта, а не %1")
                            .arg(peerPublicKey.size()));
    // A low-order peer key or a private key of the wrong size arrives as std::invalid_argument; it
    // is translated because callers of the transfer functions expect E2eeError.
    try {
        return crypto::x25519(privateKey, peerPublicKey);
    } catch (const std::invalid_argument &) {
        throw E2eeError(QStringLiteral("открытый ключ передачи недопустим"));
    }
}

} // namespace

// The key text is sealed as given, without a check that it is a key; storePrivateKey makes that
// check before anything is written.
KeyTransferPayload E2eeManager::sealKeyTransfer(
    const QString &keyText, const X25519KeyPair &ephemeral, QByteArrayView recipientPublicKey)
{
    const QByteArray shared = transferSecret(ephemeral.privateKey, recipientPublicKey);
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::Sealed sealed = crypto::chachaSeal(shared, nonce, keyText.toUtf8());
    // openKeyTransfer cuts at these offsets, so the order can only change in both places together.
    // A 44-character key text gives 12 + 16 + 44 = 72 bytes, or 96 base64 characters.
    return KeyTransferPayload {
        QString::fromLatin1((nonce + sealed.tag + sealed.ciphertext).toBase64()),
        QString::fromLatin1(ephemeral.publicKey.toBase64()),
    };
}

QString E2eeManager::openKeyTransfer(
    const QString &encryptedKey, const X25519KeyPair &temporary, QByteArrayView ephemeralPublicKey)
{
    const QByteArray shared = transferSecret(temporary.privateKey, ephemeralPublicKey);
    // Stricter than decodePayloadBase64: line breaks, the URL-safe alphabet and missing padding
    // are all refused.
    const std::optional<QByteArray> raw = crypto::decodeBase64Strict(encryptedKey);
    if (!raw)
        throw E2eeError(QStringLiteral("некорректный base64 переданного ключа"));
    // Exactly 28 bytes passes and means an empty ciphertext. The check also keeps first and sliced
    // below within bounds, which both require.
    if (raw->size() < kMinPayloadSize)
        throw E2eeError(QStringLiteral("Некорректный размер структуры данных"));
    const std::optional<QByteArray> opened = crypto::chachaOpen(shared, raw->first(crypto::kNonceSize),
        raw->sliced(crypto::kNonceSize, crypto::kTagSize), raw->sliced(kMinPayloadSize));
    if (!opened)
        throw E2eeError(QStringLiteral("переданный ключ не открывается: другой ключ или изменённые данные"));
    std::optional<QString> text = crypto::decodeUtf8Strict(*opened);
    if (!text)
        throw E2eeError(QStringLiteral("переданный ключ не является текстом UTF-8"));
    return *text;
}

std::optional<QByteArray> E2eeManager::decodePrivateKeyText(const QString &text)
{
    auto bytes = crypto::decodeBase64Strict(text.trimmed());
    if (!bytes || bytes->size() != crypto::kKeySize)
        return std::nullopt;
    return bytes;
}

QCoro::Task<void> E2eeManager::storePrivateKey(QString keyText)
{
    const auto privateKey = decodePrivateKeyText(keyText);
    if (!privateKey)
        throw E2eeError(QStringLiteral("Полученный ключ не является ключом из 32 байт в base64"));
    // The same double clear as in generateAndStoreKeyPair, placed after the validation so that a
    // refused text leaves the caches intact.
    clearKeyCache();
    const LifeGuard self(this);
    // Writes a fresh encoding of the decoded bytes, so white space around the received text does
    // not reach the store.
    co_await m_store->write(QLatin1String(kPrivateKeyEntry), QString::fromLatin1(privateKey->toBase64()));
    if (self.alive())
        clearKeyCache();
}

QCoro::Task<std::optional<QByteArray>> E2eeManager::storedPrivateKey()
{
    const std::optional<QString> text = co_await m_store->read(QLatin1String(kPrivateKeyEntry));
    if (!text)
        co_return std::nullopt;
    // An empty entry counts as damaged, not as absent, since it cannot yield 32 bytes.
    auto privateKey = decodePrivateKeyText(*text);
    if (!privateKey)
        throw E2eeError(QStringLiteral("сохранённый приватный ключ повреждён"));
    co_return privateKey;
}

// Two callers that miss for the same peer may both read the store and derive; with an unchanged
// private key they get equal secrets, so the later insert does no harm.
QCoro::Task<QByteArray> E2eeManager::sharedKeyFor(QByteArray peerPublicKey)
{
    const QString cacheKey = QString::fromLatin1(peerPublicKey.toBase64());
    // The size check can wait until after the lookup, because an entry is only inserted for a key
    // that passed it.
    if (const auto it = m_sharedKeys.constFind(cacheKey); it != m_sharedKeys.constEnd())
        co_return *it;
    requirePeerKey(peerPublicKey);

    // Taken before the read suspends. If it is 5 here and a key change has moved it to 7 by the
    // time the read returns, this caller still gets its secret but later ones derive anew.
    const quint64 generation = m_keyGeneration;
    const LifeGuard self(this);
    const std::optional<QByteArray> privateKey = co_await storedPrivateKey();
    if (!privateKey)
        throw E2eeError(QStringLiteral("Приватный ключ не найден в SecureStorage"));
    const QByteArray shared = crypto::x25519(*privateKey, peerPublicKey);
    if (self.alive() && m_keyGeneration == generation)
        m_sharedKeys.insert(cacheKey, shared);
    co_return shared;
}

QCoro::Task<QString> E2eeManager::encryptForPeer(QString text, QByteArray peerPublicKey)
{
    try {
        requirePeerKey(peerPublicKey);
        const QString fingerprint = keyFingerprint(peerPublicKey);
        const QByteArray key = co_await sharedKeyFor(peerPublicKey);
        // The key stays the same for a whole conversation, and ChaCha20-Poly1305 loses its
        // protection when a nonce repeats under one key, so each message draws a new one.
        const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
        const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, text.toUtf8());
        co_return kPeerEnvelopeV1Prefix + fingerprint + QLatin1Char(':')
            + QString::fromLatin1((nonce + sealed.tag + sealed.ciphertext).toBase64());
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote() << "E2eeManager: Ошибка шифрования сообщения:" << errorText(error);
        throw;
    }
}

QCoro::Task<QString> E2eeManager::decryptFromPeer(QString text, QByteArray peerPublicKey)
{
    const QString trimmed = text.trimmed();
    // Returns the original rather than the trimmed copy, so a plain text keeps its surrounding
    // white space.
    if (!trimmed.startsWith(kPeerEnvelopePrefix))
        co_return text;

    const QString expected = keyFingerprint(peerPublicKey);
    if (trimmed.startsWith(kPeerEnvelopeV1Prefix)) {
        // "E2E:v1:abc:QUJD" splits into four parts with the fingerprint at index 2, which relies
        // on fingerprints containing no colon. With fewer parts the text is read as legacy:
        // "E2E:v1:abc" leaves the payload "v1:abc", whose colon fails base64 decoding and ends in
        // a KeyDesyncException.
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        if (parts.size() >= 4) {
            const QString received = parts[2];
            const QString payload = parts.mid(3).join(QLatin1Char(':'));
            // The sender's own copy names the peer's key, a received one ours;
            // reading our key from the store is only needed for the latter.
            bool matches = received == expected;
            if (!matches) {
                const LifeGuard self(this);
                const std::optional<QString> mine = co_await myFingerprint();
                if (!self.alive())
                    throw E2eeError(QStringLiteral("E2eeManager is gone"));
                matches = mine && received == *mine;
            }
            // Thrown before the cipher is tried. Without a readable private key, mine is nullopt,
            // so an envelope that names our own key ends here too.
            if (!matches)
                throw KeyDesyncException(expected, received,
                    QStringLiteral("Обнаружено расхождение отпечатка публичного ключа собеседника"));
            co_return co_await decryptPayload(payload, peerPublicKey, expected, received);
        }
    }
    // No fingerprint to compare here: only the tag can tell whether the key fits, and "legacy"
    // takes the fingerprint's place in the log and the exception.
    co_return co_await decryptPayload(
        trimmed.mid(kPeerEnvelopePrefix.size()).trimmed(), peerPublicKey, expected, QStringLiteral("legacy"));
}

// Outcomes are collected in locals and the desync is thrown after the try block, beyond the reach
// of its handler. A missing private key or a store error also leaves as KeyDesyncException, so
// that type alone does not prove that the peer's key changed.
QCoro::Task<QString> E2eeManager::decryptPayload(
    QString payload, QByteArray peerPublicKey, QString expectedFingerprint, QString receivedFingerprint)
{
    std::optional<QString> plaintext;
    bool tagMismatch = false;
    QString failure;
    try {
        const QByteArray raw = decodePayloadBase64(payload);
        // Too short for nonce and tag, so the payload text is returned as it stands: "E2E:note"
        // decodes to 3 bytes and gives "note".
        if (raw.size() < kMinPayloadSize)
            co_return payload;
        const QByteArray key = co_await sharedKeyFor(peerPublicKey);
        // Bytes 0 to 11 are the nonce, 12 to 27 the tag and the rest the ciphertext, in the order
        // encryptForPeer joins them.
        const auto opened = crypto::chachaOpen(key, raw.left(crypto::kNonceSize),
            raw.mid(crypto::kNonceSize, crypto::kTagSize), raw.mid(kMinPayloadSize));
        if (!opened) {
            tagMismatch = true;
        } else {
            plaintext = crypto::decodeUtf8Strict(*opened);
            if (!plaintext)
                failure = QStringLiteral("расшифрованный текст не является UTF-8");
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }

    if (tagMismatch) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("E2eeManager: MAC check failed (expected key %1, envelope names %2)")
                   .arg(expectedFingerprint, receivedFingerprint);
        throw KeyDesyncException(expectedFingerprint, receivedFingerprint,
            QStringLiteral("Несовпадение имитовставки MAC (ключ был изменен)"));
    }
    if (!plaintext) {
        qCWarning(lcSecurity).noquote()
            << "E2eeManager: Критическая ошибка дешифрования сырого payload:" << failure;
        throw KeyDesyncException(
            expectedFingerprint, receivedFingerprint, QStringLiteral("Ошибка дешифрования: ") + failure);
    }
    co_return *plaintext;
}

QCoro::Task<std::optional<QString>> E2eeManager::myFingerprint()
{
    // Every received message asks for it; the key store is too slow for that.
    // QCoro 0.8 moves from a co_returned lvalue that is not of the task's exact
    // type: hand it a copy, or the cached value is gone.
    if (!m_myFingerprint.isEmpty())
        co_return std::optional<QString>(m_myFingerprint);
    const quint64 generation = m_keyGeneration;
    const LifeGuard self(this);
    const std::optional<QByteArray> publicKey = co_await myPublicKey();
    // Absence is not remembered, so the next call asks the store again.
    if (!publicKey)
        co_return std::nullopt;
    const QString fingerprint = keyFingerprint(*publicKey);
    // Guarded like the cache in sharedKeyFor: the fingerprint of a key replaced during the read is
    // returned once but not kept.
    if (self.alive() && m_keyGeneration == generation)
        m_myFingerprint = fingerprint;
    co_return fingerprint;
}

// No key, a damaged entry and an unavailable store look alike to the caller; storedPrivateKey
// tells them apart.
QCoro::Task<std::optional<QByteArray>> E2eeManager::myPublicKey()
{
    try {
        const std::optional<QByteArray> privateKey = co_await storedPrivateKey();
        if (!privateKey)
            co_return std::nullopt;
        co_return crypto::x25519PublicKey(*privateKey);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

void E2eeManager::clearKeyCache()
{
    m_sharedKeys.clear();
    m_myFingerprint.clear();
    // Moves even when both caches are already empty, because a derivation waiting for the store
    // has put nothing there yet.
    ++m_keyGeneration;
}

void E2eeManager::setProfileLookup(ProfileLookup lookup)
{
    m_profileLookup = std::move(lookup);
}

QCoro::Task<IncomingText> E2eeManager::decryptIncomingText(
    std::optional<QString> text, std::optional<QByteArray> peerPublicKey, qint64 senderId, qint64 myId)
{
    if (!text)
        co_return shownAs(QString());
    if (text->isEmpty())
        co_return shownAs(*text);
    const QString trimmed = text->trimmed();
    // A text without the marker, or any text when no peer key is given, comes back trimmed and
    // otherwise unchanged.
    if (!trimmed.startsWith(kPeerEnvelopePrefix) || !peerPublicKey)
        co_return shownAs(trimmed);

    const LifeGuard self(this);
    // C++ does not allow co_await inside a catch handler, so the exception is copied out and the
    // profile lookup runs after the try block.
    std::optional<KeyDesyncException> desync;
    try {
        co_return shownAs(co_await decryptFromPeer(trimmed, *peerPublicKey));
    } catch (const KeyDesyncException &error) {
        desync = error;
    } catch (const std::exception &error) {
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("E2eeManager: a message from user %1 could not be opened: %2")
                   .arg(senderId)
                   .arg(errorText(error));
        co_return shownAs(encryptedMessagePlaceholder());
    }

    qCWarning(lcSecurity).noquote()
        << QStringLiteral("E2eeManager: Self-Healing: Public Key Desync for user %1! ").arg(senderId)
            + desync->text();
    IncomingText result = shownAs(encryptedMessagePlaceholder());
    // Our own copy names the peer's key; a mismatch there says nothing about
    // the peer's current key.
    if (senderId == myId || !self.alive() || !m_profileLookup)
        co_return result;
    // The copy keeps the function alive during the lookup, when the member may be replaced or
    // destroyed with the manager.
    const ProfileLookup lookup = m_profileLookup;
    try {
        const QJsonObject profile = co_await lookup(senderId);
        const auto key = parseKeyBytes(profile.value(QLatin1String("public_key")));
        // Anything but a 32-byte key would only make every later send fail.
        if (key && key->size() == crypto::kKeySize)
            result.replacementPeerKey = key;
    } catch (const std::exception &error) {
        // A failed lookup only costs the replacement key; the placeholder is still returned.
        qCWarning(lcSecurity).noquote()
            << QStringLiteral("E2eeManager: the profile of user %1 could not be read: %2")
                   .arg(senderId)
                   .arg(errorText(error));
    }
    co_return result;
}

QCoro::Task<QString> E2eeManager::decryptEditedText(std::optional<QString> text, QByteArray peerPublicKey)
{
    if (!text)
        co_return QString();
    if (text->isEmpty())
        co_return *text;
    const QString trimmed = text->trimmed();
    if (!trimmed.startsWith(kPeerEnvelopePrefix))
        co_return trimmed;
    co_return co_await decryptFromPeer(trimmed, peerPublicKey);
}

// Treats our own public key as the peer's. The envelope then names our fingerprint, so
// decryptFromPeer, given the same public key, matches at its first comparison.
QCoro::Task<QString> E2eeManager::sealForSelf(QString text)
{
    const LifeGuard self(this);
    const std::optional<QByteArray> privateKey = co_await storedPrivateKey();
    // A draft sealed as the client closes: the manager may be gone by now.
    if (!self.alive())
        throw E2eeError(QStringLiteral("E2eeManager is gone"));
    if (!privateKey)
        throw E2eeError(QStringLiteral("no private key on this device"));
    co_return co_await encryptForPeer(std::move(text), publicKeyFor(*privateKey));
}
