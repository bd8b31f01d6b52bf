/*
 * Seals a group key for one member and opens such an envelope again, leaving the cryptography to
 * the one-to-one manager. Sealing nests the layers: key to base64, peer envelope, base64 again,
 * prefix with fingerprint. Opening peels them in reverse and checks each layer before the next.
 */
#include "security/group_key_wrapper.h"

#include "security/crypto/crypto_util.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/envelope_prefixes.h"
#include "security/key_desync_exception.h"
#include "security/key_format.h"

#include <QStringList>

namespace {

// Carries the fingerprint of the sender's key, not one read from the envelope; "invalid" is a
// fixed word, no fingerprint.
KeyDesyncException unreadableKey(const QByteArray &senderPublicKey)
{
    return KeyDesyncException(keyFingerprint(senderPublicKey), QStringLiteral("invalid"),
        QStringLiteral("Не удалось расшифровать групповой ключ 1-to-1 конвертом"));
}

// The base64 body that carries the inner envelope.
QString envelopeBody(const QString &envelope)
{
    // Tested before the legacy prefix, which a v1 envelope also starts with. "GK_E2E:v1:ab:Zm9v"
    // splits into four parts and the body is "Zm9v".
    if (envelope.startsWith(kGroupKeyEnvelopeV1Prefix)) {
        const QStringList parts = envelope.split(QLatin1Char(':'));
        // The named fingerprint plays no part: the inner envelope names the
        // recipient itself, and that is what is checked.
        if (parts.size() >= 4)
            return parts.mid(3).join(QLatin1Char(':'));
        // With no body part the whole text goes back; its colons are not base64, so open() reports
        // a KeyDesyncException, not the E2eeError below.
        return envelope;
    }
    if (envelope.startsWith(kGroupKeyEnvelopePrefix))
        return envelope.mid(kGroupKeyEnvelopePrefix.size());
    throw E2eeError(QStringLiteral("Некорректная структура группового конверта ключа"));
}

} // namespace

GroupKeyWrapper::GroupKeyWrapper(E2eeManager &e2ee)
    : m_e2ee(&e2ee)
{ }

QByteArray GroupKeyWrapper::generateGroupKey()
{
    return crypto::randomBytes(kGroupKeySize);
}

QCoro::Task<QString> GroupKeyWrapper::seal(QByteArray groupKey, QByteArray recipientPublicKey)
{
    const QString fingerprint = keyFingerprint(recipientPublicKey);
    const QString inner
        = co_await m_e2ee->encryptForPeer(QString::fromLatin1(groupKey.toBase64()), recipientPublicKey);
    co_return kGroupKeyEnvelopeV1Prefix + fingerprint + QLatin1Char(':')
        + QString::fromLatin1(inner.toUtf8().toBase64());
}

QCoro::Task<QByteArray> GroupKeyWrapper::open(QString envelope, QByteArray senderPublicKey)
{
    const QString body = envelopeBody(envelope.trimmed());
    // Copied before the first co_await, so nothing after a suspension reads this object; the
    // manager itself must live until the coroutine ends.
    E2eeManager *e2ee = m_e2ee;

    const std::optional<QByteArray> innerBytes = crypto::decodeBase64Strict(body);
    const std::optional<QString> inner = innerBytes ? crypto::decodeUtf8Strict(*innerBytes) : std::nullopt;
    if (!inner)
        throw unreadableKey(senderPublicKey);
    const QString trimmedInner = inner->trimmed();
    if (!trimmedInner.startsWith(kPeerEnvelopePrefix))
        throw unreadableKey(senderPublicKey);
    if (trimmedInner.startsWith(kPeerEnvelopeV1Prefix)) {
        // decryptFromPeer would also take the sender's own copy (named after
        // the recipient's key); a key for this user must name this user.
        const QStringList parts = trimmedInner.split(QLatin1Char(':'));
        // Without an own fingerprint the envelope is refused. The size test comes first, as it
        // guards at(2).
        const std::optional<QString> mine = co_await e2ee->myFingerprint();
        if (parts.size() < 4 || !mine || parts.at(2) != *mine)
            throw unreadableKey(senderPublicKey);
    }

    QString opened;
    // Any standard exception from the peer layer becomes the same KeyDesyncException, so callers
    // handle one type.
    try {
        opened = (co_await e2ee->decryptFromPeer(trimmedInner, senderPublicKey)).trimmed();
    } catch (const std::exception &) {
        throw unreadableKey(senderPublicKey);
    }
    // The opened text is the key's base64: 44 characters for 32 bytes.
    const std::optional<QByteArray> key = crypto::decodeBase64Strict(opened);
    if (!key || key->size() != kGroupKeySize)
        throw unreadableKey(senderPublicKey);
    co_return *key;
}
