#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class SecureStore;

struct X25519KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};

// What one device posts to hand its private key to a linked device, both as
// standard base64: nonce ‖ tag ‖ ciphertext of the key text, and the sender's
// one-transfer public key.
struct KeyTransferPayload
{
    QString encryptedKey;
    QString ephemeralPublicKey;
};

// How a received one-to-one text is shown, and the sender's current public key
// when the text revealed that the conversation's key is stale.
struct IncomingText
{
    QString displayText;
    std::optional<QByteArray> replacementPeerKey;
};

// Owns the user's X25519 key pair and seals one-to-one texts into
// "E2E:v1:<fingerprint>:<base64(nonce ‖ tag ‖ ciphertext)>" and back. A message
// is sealed with the raw X25519 secret of the sender's private key and the
// recipient's public key, so one key opens both the sender's and the
// recipient's copy. The private key stays in the secure store; what is kept in
// memory for the life of the process are the shared keys derived from it.
class E2eeManager : public QObject
{
    Q_OBJECT
public:
    // Secure-store entry: standard base64 of the 32-byte private key.
    static constexpr char kPrivateKeyEntry[] = "my_private_key";

    // The public profile of a user (its "public_key" is read). Give a plain
    // function that returns a task of a member or free coroutine: a capturing
    // coroutine lambda would dangle.
    using ProfileLookup = std::function<QCoro::Task<QJsonObject>(qint64 userId)>;

    explicit E2eeManager(SecureStore &store, QObject *parent = nullptr);
    ~E2eeManager() override;

    // Makes and stores a new private key and returns its public key. The key is
    // 16 random bytes written twice, so that the 12-word recovery phrase of
    // those 16 bytes restores exactly this key.
    QCoro::Task<QByteArray> generateAndStoreKeyPair();
    // A fresh pair of 32 random bytes that is not stored (one linking session).
    static X25519KeyPair newKeyPair();
    // Throws E2eeError unless the private key has 32 bytes.
    static QByteArray publicKeyFor(QByteArrayView privateKey);

    // Seals a private key text for a linking device's temporary public key
    // with the raw X25519 secret of `ephemeral` and that key. Throws E2eeError
    // for a recipient key that is not 32 bytes or of low order.
    static KeyTransferPayload sealKeyTransfer(
        const QString &keyText, const X25519KeyPair &ephemeral, QByteArrayView recipientPublicKey);
    // Opens what sealKeyTransfer made, with the temporary pair it was sealed
    // for. Throws E2eeError for bad base64, fewer than 28 bytes, a wrong key or
    // changed bytes, and a text that is not UTF-8.
    static QString openKeyTransfer(
        const QString &encryptedKey, const X25519KeyPair &temporary, QByteArrayView ephemeralPublicKey);

    // The 32 bytes of a private key text: standard base64, surrounding white
    // space ignored; nullopt for anything else.
    static std::optional<QByteArray> decodePrivateKeyText(const QString &text);
    // Stores a private key received from elsewhere (a linked device, a phrase
    // restore) and empties the shared-key cache. Throws E2eeError, storing
    // nothing, unless decodePrivateKeyText accepts the text.
    QCoro::Task<void> storePrivateKey(QString keyText);
    // nullopt when none is stored; throws E2eeError for a damaged entry and
    // SecureStoreError when the store cannot answer.
    QCoro::Task<std::optional<QByteArray>> storedPrivateKey();

    QCoro::Task<QByteArray> sharedKeyFor(QByteArray peerPublicKey);
    // Never falls back to the plain text: a failure is logged and thrown.
    QCoro::Task<QString> encryptForPeer(QString text, QByteArray peerPublicKey);
    // The text itself when it is no envelope; throws KeyDesyncException.
    QCoro::Task<QString> decryptFromPeer(QString text, QByteArray peerPublicKey);
    QCoro::Task<QString> decryptPayload(
        QString payload, QByteArray peerPublicKey, QString expectedFingerprint, QString receivedFingerprint);
    // nullopt when no key is stored or anything fails.
    QCoro::Task<std::optional<QString>> myFingerprint();
    // The public key of the stored private key, which the peer's device must
    // show as this user's; nullopt when no key is stored or anything fails.
    QCoro::Task<std::optional<QByteArray>> myPublicKey();
    // Seals a text that only this user will open again (the server's copy of
    // a draft). Throws E2eeError when no private key is stored.
    QCoro::Task<QString> sealForSelf(QString text);

    // Also forgets the local fingerprint: to be called whenever the stored
    // private key may have changed.
    void clearKeyCache();
    qsizetype cachedKeyCount() const { return m_sharedKeys.size(); }

    void setProfileLookup(ProfileLookup lookup);

    // What a received or loaded one-to-one "text" or "rich_text" is shown as.
    // Never throws: a text that cannot be opened becomes the placeholder, and
    // when the sender's key changed, the sender's current key is looked up.
    QCoro::Task<IncomingText> decryptIncomingText(
        std::optional<QString> text, std::optional<QByteArray> peerPublicKey, qint64 senderId, qint64 myId);
    // The same for an edit event whose peer key is known; failures reach the caller.
    QCoro::Task<QString> decryptEditedText(std::optional<QString> text, QByteArray peerPublicKey);

private:
    SecureStore *m_store;
    // Standard base64 of the peer's public key -> shared key.
    QHash<QString, QByteArray> m_sharedKeys;
    // Moves on whenever the private key may have changed, so that a shared key
    // computed from the old private key is never cached afterwards.
    quint64 m_keyGeneration = 0;
    // Of the stored private key's public key; empty until known.
    QString m_myFingerprint;
    ProfileLookup m_profileLookup;
};
