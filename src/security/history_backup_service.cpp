/*
 * Turns the records of a box into password-sealed JSON text and back. Export serialises the
 * records, derives a key from the password and a new random salt, and seals the text under a new
 * nonce. Import parses the sealed parts, derives the key again from the file's own salt, opens the
 * ciphertext, and converts the records to keys and values before the box is written. The methods
 * are static and share no state, so a caller that runs the steps separately must keep each key
 * together with its salt.
 */
#include "security/history_backup_service.h"

#include "core/store/box_json.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "db/box_core.h"
#include "security/crypto/crypto_util.h"
#include "security/history_backup_error.h"
#include "security/history_backup_reader.h"
#include "security/security_log.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The store's key of a record's "id": a server id 0..4294967295, or a
// negative local id under its text key. nullopt for anything else.
std::optional<Key> storeKey(const QJsonValue &record)
{
    if (!record.isObject())
        return std::nullopt;
    const std::optional<qint64> id = ChatMessage(record.toObject()).id();
    // Only the upper bound is tested: 4294967296 is refused here, while -5 goes on to boxKey and
    // gets a text key.
    if (!id || *id > Key::maxIntKey)
        return std::nullopt;
    return ChatMessage::boxKey(*id);
}

} // namespace

QString HistoryBackupService::errorText()
{
    return QStringLiteral("Неверный пароль или поврежденный файл резервной копии истории.");
}

void HistoryBackupService::refuse(const QString &cause)
{
    qCWarning(lcSecurity).noquote() << "Ошибка дешифрования бэкапа истории: " + cause;
    throw HistoryBackupError(errorText());
}

// Accepts an empty password, since decryptBackup must still open a file sealed under one;
// newFileKey is where new files refuse it.
QByteArray HistoryBackupService::deriveKey(const QString &password, QByteArrayView salt)
{
    return crypto::argon2id(password.toUtf8(), salt, kArgonIterations, kArgonMemoryBytes, crypto::kKeySize);
}

QByteArray HistoryBackupService::newFileKey(const QString &password, QByteArrayView salt)
{
    // Anyone who finds a file sealed under no password reads it: none is made.
    if (password.isEmpty())
        throw std::invalid_argument("a history backup needs a password that is not empty");
    return deriveKey(password, salt);
}

QString HistoryBackupService::exportBackup(const QJsonArray &messages, const QString &password)
{
    const QByteArray salt = crypto::randomBytes(kSaltSize);
    // The salt given to seal must be the one the key came from: it is written into the file, and
    // decryptBackup can derive the key only from there.
    return seal(messages, newFileKey(password, salt), salt);
}

QString HistoryBackupService::exportText(const QByteArray &records, const QString &password)
{
    const QByteArray salt = crypto::randomBytes(kSaltSize);
    return sealText(records, newFileKey(password, salt), salt);
}

QString HistoryBackupService::seal(const QJsonArray &messages, QByteArrayView key, QByteArrayView salt)
{
    return sealText(QJsonDocument(messages).toJson(QJsonDocument::Compact), key, salt);
}

QString HistoryBackupService::sealText(const QByteArray &plaintext, QByteArrayView key, QByteArrayView salt)
{
    // Drawn anew on each call, because a caller may seal several texts under one key and
    // ChaCha20-Poly1305 must not meet the same key and nonce twice.
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, plaintext);
    // Written by hand: the format fixes the key order, which QJsonObject would sort.
    QByteArray text;
    const QByteArray ciphertext = sealed.ciphertext.toBase64();
    // The 200 covers all but the ciphertext: 95 characters of fixed text, 24 of base64 each for
    // the 16-byte salt and tag, and 16 for the 12-byte nonce make 159.
    text.reserve(ciphertext.size() + 200);
    text += R"({"v":"1.0","algo":"Argon2id + ChaCha20-Poly1305","salt":")";
    text += salt.toByteArray().toBase64();
    text += R"(","nonce":")";
    text += nonce.toBase64();
    text += R"(","mac":")";
    text += sealed.tag.toBase64();
    text += R"(","ciphertext":")";
    text += ciphertext;
    text += R"("})";
    // Base64 and the fixed text are plain ASCII, so reading them as Latin-1 changes nothing.
    return QString::fromLatin1(text);
}

QJsonArray HistoryBackupService::decryptBackup(const QString &fileText, const QString &password)
{
    const Sealed file = parse(fileText);
    QByteArray key;
    // A failed derivation must reach the caller as HistoryBackupError like any other bad file.
    // refuse does not return, so open is reached only with a derived key.
    try {
        key = deriveKey(password, file.salt);
    } catch (const std::exception &e) {
        refuse(QString::fromUtf8(e.what()));
    }
    return open(file, key);
}

HistoryBackupService::Sealed HistoryBackupService::parse(const QString &fileText)
{
    return HistoryBackupReader::parse(fileText.toUtf8());
}

QJsonArray HistoryBackupService::open(const Sealed &file, QByteArrayView key)
{
    const std::optional<QByteArray> plaintext
        = crypto::chachaOpen(key, file.nonce, file.mac, file.ciphertext);
    if (!plaintext)
        refuse(QStringLiteral("the password is wrong or the file was changed"));
    QJsonArray messages;
    // Elements are parsed one by one, so this can throw after some were appended; the partial
    // array is then dropped with the exception.
    HistoryBackupReader::forEachObject(
        *plaintext, [&](const QJsonObject &message, qsizetype) { messages.append(message); });
    return messages;
}

QJsonArray HistoryBackupService::readBox(const EagerBox &box)
{
    QJsonArray messages;
    for (const Value &value : box.values()) {
        const QJsonValue json = boxjson::toJson(value);
        if (json.isObject())
            messages.append(json);
    }
    return messages;
}

QByteArray HistoryBackupService::recordsText(const EagerBox &box, qsizetype *count)
{
    QByteArray text;
    // A first guess of 512 bytes a record, multiplied as qsizetype; longer records just make the
    // buffer grow.
    text.reserve(qsizetype(box.length()) * 512);
    text += '[';
    qsizetype written = 0;
    for (const Value &value : box.values()) {
        if (!value.is<ValueMap>()) // as readBox: only records that are objects
            continue;
        // Counts the records written, not the position in the box: if the first value is skipped,
        // the next one still gets no comma before it.
        if (written++ > 0)
            text += ',';
        boxjson::appendJsonText(value, text);
    }
    text += ']';
    if (count)
        *count = written;
    return text;
}

HistoryBackupService::Entry HistoryBackupService::entryOf(const QJsonValue &record, qsizetype index)
{
    const std::optional<Key> key = storeKey(record);
    if (!key) {
        qCWarning(lcSecurity).noquote()
            << "HistoryBackupService: record" << index << "has no id the message store can keep";
        throw HistoryBackupError(errorText());
    }
    // The key comes from the record as the file holds it, the value from what fromBackup makes of
    // it; index serves only the log line.
    return { *key,
        boxjson::fromJson(MessageStoreService::fromBackup(ChatMessage(record.toObject())).json()) };
}

void HistoryBackupService::put(EagerBox &box, Entry entry)
{
    // Filled by push_back because a braced list would copy the entry instead of moving it.
    std::vector<Entry> one;
    one.push_back(std::move(entry));
    box.putAll(std::move(one));
}

void HistoryBackupService::restoreInto(EagerBox &box, const QJsonArray &messages, ImportMode mode)
{
    std::vector<Entry> entries;
    entries.reserve(std::size_t(messages.size()));
    // Must finish before the box is cleared, since entryOf throws at the first record it cannot
    // key.
    for (qsizetype i = 0; i < messages.size(); ++i)
        entries.push_back(entryOf(messages.at(i), i));
    if (mode == ImportMode::clear)
        box.clear();
    // Writing in list order decides duplicates: of two records with the same id, the later one
    // stays.
    for (Entry &entry : entries)
        put(box, std::move(entry));
}
