#include "security/history_backup_service.h"

#include "core/store/box_json.h"
#include "core/store/chat_message.h"
#include "db/box_core.h"
#include "security/crypto/crypto_util.h"
#include "security/history_backup_error.h"
#include "security/security_log.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A failure of the file itself, logged with its cause before the user gets
// the one text that does not tell a wrong password from damage.
[[noreturn]] void fail(const QString &cause)
{
    qCWarning(lcSecurity).noquote() << "Ошибка дешифрования бэкапа истории: " + cause;
    throw HistoryBackupError(HistoryBackupService::errorText());
}

QByteArray base64Field(const QJsonObject &object, const char *key, qsizetype size = -1)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is missing or not text").arg(QLatin1String(key)));
    std::optional<QByteArray> bytes;
    if (size < 0) {
        // The ciphertext runs to tens of megabytes: one decoding pass. A form a
        // standard encoder would not write still gives bytes the tag checks.
        const QString text = value.toString();
        auto decoded
            = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (text.size() % 4 == 0 && decoded)
            bytes = std::move(decoded.decoded);
    } else {
        bytes = crypto::decodeBase64Strict(value.toString());
    }
    if (!bytes)
        fail(QStringLiteral("\"%1\" is not base64").arg(QLatin1String(key)));
    if (size >= 0 && bytes->size() != size)
        fail(QStringLiteral("\"%1\" has %2 bytes").arg(QLatin1String(key)).arg(bytes->size()));
    return *bytes;
}

// The store's key of a record's "id": a server id 0..4294967295, or a
// negative local id under its text key. nullopt for anything else.
std::optional<Key> storeKey(const QJsonValue &record)
{
    if (!record.isObject())
        return std::nullopt;
    const std::optional<qint64> id = ChatMessage(record.toObject()).id();
    if (!id || *id > Key::maxIntKey)
        return std::nullopt;
    return ChatMessage::boxKey(*id);
}

} // namespace

QString HistoryBackupService::errorText()
{
    return QStringLiteral("Неверный пароль или поврежденный файл резервной копии истории.");
}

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
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, plaintext);
    // Written by hand: the format fixes the key order, which QJsonObject would sort.
    QByteArray text;
    const QByteArray ciphertext = sealed.ciphertext.toBase64();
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
    return QString::fromLatin1(text);
}

QJsonArray HistoryBackupService::decryptBackup(const QString &fileText, const QString &password)
{
    const Sealed file = parse(fileText);
    QByteArray key;
    try {
        key = deriveKey(password, file.salt);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    return open(file, key);
}

HistoryBackupService::Sealed HistoryBackupService::parse(const QString &fileText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fileText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("the file is not a JSON object"));
    const QJsonObject object = document.object();
    Sealed file;
    file.salt = base64Field(object, "salt", kSaltSize);
    file.nonce = base64Field(object, "nonce", crypto::kNonceSize);
    file.mac = base64Field(object, "mac", crypto::kTagSize);
    file.ciphertext = base64Field(object, "ciphertext");
    return file;
}

QJsonArray HistoryBackupService::open(const Sealed &file, QByteArrayView key)
{
    const std::optional<QByteArray> plaintext
        = crypto::chachaOpen(key, file.nonce, file.mac, file.ciphertext);
    if (!plaintext)
        fail(QStringLiteral("the password is wrong or the file was changed"));
    // Qt's parser refuses ill-formed UTF-8 (IllegalUTF8String), so no pass of its own.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*plaintext, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        fail(QStringLiteral("the plaintext is not a JSON list"));
    QJsonArray messages = document.array();
    for (const QJsonValue &message : std::as_const(messages)) {
        if (!message.isObject())
            fail(QStringLiteral("an element of the list is not an object"));
    }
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
    text.reserve(qsizetype(box.length()) * 512);
    text += '[';
    qsizetype written = 0;
    for (const Value &value : box.values()) {
        if (!value.is<ValueMap>()) // as readBox: only records that are objects
            continue;
        if (written++ > 0)
            text += ',';
        boxjson::appendJsonText(value, text);
    }
    text += ']';
    if (count)
        *count = written;
    return text;
}

void HistoryBackupService::restoreInto(EagerBox &box, const QJsonArray &messages, ImportMode mode)
{
    std::vector<Key> keys;
    keys.reserve(std::size_t(messages.size()));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        std::optional<Key> key = storeKey(messages.at(i));
        if (!key) {
            qCWarning(lcSecurity).noquote()
                << "HistoryBackupService: record" << i << "has no id the message store can keep";
            throw HistoryBackupError(errorText());
        }
        keys.push_back(std::move(*key));
    }
    if (mode == ImportMode::clear)
        box.clear();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        std::vector<std::pair<Key, Value>> entry;
        entry.emplace_back(std::move(keys[std::size_t(i)]), boxjson::fromJson(messages.at(i)));
        box.putAll(std::move(entry));
    }
}
