#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class E2eeManager;

// Keeps the private key recoverable: as a 12-word BIP39 phrase (its 16 bytes
// of entropy are the first half of the key, which is those 16 bytes twice), the
// phrase's hash for the server's account recovery, three parts for friends, a
// PIN-sealed key file and a password-sealed copy for the server. Every failure
// throws KeyRecoveryError with the text to show, except store failures, which
// come as SecureStoreError. One per context, made by installSecurityServices.
class KeyRecoveryService : public QObject
{
    Q_OBJECT
public:
    static constexpr char kKeyFileName[] = "velmora_backup.qkey";

    explicit KeyRecoveryService(E2eeManager &e2ee, QObject *parent = nullptr);

    // Trimmed, lower-cased, every run of white space one space.
    static QString normalizePhrase(const QString &phrase);
    // 64 lower-case hex digits of the SHA-256 of the normalised phrase.
    static QString hashPhrase(const QString &phrase);
    static bool isValidPhrase(const QString &phrase);
    // Words 1-4, 5-8 and 9-12 of the normalised phrase.
    static QStringList splitPhrase(const QString &phrase);

    // The phrase of the stored private key.
    QCoro::Task<QString> phraseFromKey();
    // Replaces the stored private key with the one of a 12-word phrase and
    // empties the shared-key cache; nothing is stored when the phrase is refused.
    QCoro::Task<void> restoreFromPhrase(QString phrase);

    // The key file's text (JSON: "v", "nonce", "mac", "ciphertext").
    static QString encryptWithPin(const QString &phrase, const QString &pin);
    static QString decryptWithPin(const QString &fileText, const QString &pin);
    // The copy of the private key text that the server keeps, same JSON shape.
    static QString encryptForCloud(const QString &privateKeyText, const QString &password);

    // Key files at a path the user chose: written whole or not at all.
    static void writeKeyFile(const QString &path, const QString &fileText);
    static QString readKeyFile(const QString &path);

private:
    QPointer<E2eeManager> m_e2ee;
};
