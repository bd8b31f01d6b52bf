#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QString>

#include <utility>

class EagerBox;
class Key;
class Value;

// The password-sealed copy of the local box "messages" (a HistoryBackupFile)
// and its way back into the box.
//
// The file is UTF-8 JSON without spaces, keys in this order:
//   {"v":"1.0","algo":"Argon2id + ChaCha20-Poly1305","salt":…,"nonce":…,
//    "mac":…,"ciphertext":…}
// salt (16 bytes), nonce (12), mac (16) and ciphertext in standard base64.
// The key is Argon2id v1.3 of the password exactly as typed (never trimmed)
// and the salt: 2 passes, 8 MiB, parallelism 1, 32 bytes. The file does not
// carry these parameters, so they can never change; "v" and "algo" are
// written and not read. The plaintext is the JSON list of every stored
// record, in the box's key order, each with all its fields as stored.
class HistoryBackupService
{
public:
    static constexpr char kFileName[] = "velmora_history_backup.qbackup";
    static constexpr quint64 kArgonIterations = 2;
    static constexpr std::size_t kArgonMemoryBytes = 8192 * 1024;
    static constexpr int kSaltSize = 16;

    // The file's four sealed parts.
    struct Sealed
    {
        QByteArray salt;
        QByteArray nonce;
        QByteArray mac;
        QByteArray ciphertext;
    };

    static QByteArray deriveKey(const QString &password, QByteArrayView salt);

    // The file text of these records under a new salt and nonce. An empty
    // password throws std::invalid_argument before anything is derived; a
    // file that was sealed under one still opens with it.
    static QString exportBackup(const QJsonArray &messages, const QString &password);
    // The records of a file. Every failure (not the format, a wrong password,
    // a changed byte, a plaintext that is no list of objects) is logged and
    // throws HistoryBackupError with the one text for the user.
    static QJsonArray decryptBackup(const QString &fileText, const QString &password);

    // The same for the JSON list text of the records (as recordsText gives it).
    static QString exportText(const QByteArray &records, const QString &password);

    // The two halves of each, apart from the key derivation.
    static QString seal(const QJsonArray &messages, QByteArrayView key, QByteArrayView salt);
    static QString sealText(const QByteArray &records, QByteArrayView key, QByteArrayView salt);
    static Sealed parse(const QString &fileText); // throws HistoryBackupError
    static QJsonArray open(const Sealed &file, QByteArrayView key); // throws HistoryBackupError

    // Every record of the box as a JSON object, in key order.
    static QJsonArray readBox(const EagerBox &box);
    // The same records written straight as the JSON list text the file
    // seals, without JSON objects on the way; count gets their number.
    static QByteArray recordsText(const EagerBox &box, qsizetype *count = nullptr);

    enum class ImportMode { merge, clear };
    // Puts each record into the box as entryOf gives it, under the key the
    // message store gives its "id", one write per record, in list order; a
    // stored record of the same id is replaced. Every record is checked first: when one is no object or
    // has an id the store cannot key, HistoryBackupError is thrown and the box
    // is untouched. Only then does `clear` empty the box. A failing write
    // throws (QeltError) and keeps what was written before it.
    static void restoreInto(EagerBox &box, const QJsonArray &messages, ImportMode mode);

    // A record and the key it is stored under.
    using Entry = std::pair<Key, Value>;
    // The record at `index` of a backup as the box keeps it
    // (MessageStoreService::fromBackup), under the key of its "id"; throws
    // HistoryBackupError (logged) when it is no object or the store cannot key
    // its id.
    static Entry entryOf(const QJsonValue &record, qsizetype index);
    // Writes one entry, replacing a stored record of the same key.
    static void put(EagerBox &box, Entry entry);

    static QString errorText();
    // Logs why a file cannot be opened, then throws HistoryBackupError with
    // the one text that does not tell a wrong password from damage.
    [[noreturn]] static void refuse(const QString &cause);

private:
    static QByteArray newFileKey(const QString &password, QByteArrayView salt);
};
