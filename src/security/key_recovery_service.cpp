#include "security/key_recovery_service.h"

#include "core/net/json_util.h"
#include "security/crypto/bip39.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_manager.h"
#include "platform/private_files.h"
#include "security/key_recovery_error.h"

#include <QFile>
#include <QJsonObject>

namespace {

constexpr int kPhraseWords = 12;
constexpr int kPartWords = 4;
constexpr int kPhraseEntropySize = 16;
constexpr int kPinLength = 4;
// Key derivation constants of the key file and cloud copy formats. They are no
// secrets (every client carries them); changing them would orphan every
// existing backup.
const QString kPinKeyPrefix = QStringLiteral("tormiq_hush_grain_0_");
constexpr char kCloudSalt[] = "pelqorin_mesh_drift_pad_k7";
constexpr int kCloudIterations = 10000;
// A key file is a few hundred bytes; anything far larger is the wrong file.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

QString invalidPhraseText()
{
    return QStringLiteral("Неверная или поврежденная фраза восстановления");
}

QString badKeyFileText()
{
    return QStringLiteral("Неверный PIN-код или поврежденный файл восстановления");
}

// Written by hand: the format fixes the key order, which QJsonObject would sort.
QString sealedJson(const QByteArray &nonce, const crypto::Sealed &sealed)
{
    return QStringLiteral("{\"v\":\"1.0\",\"nonce\":\"%1\",\"mac\":\"%2\",\"ciphertext\":\"%3\"}")
        .arg(QString::fromLatin1(nonce.toBase64()), QString::fromLatin1(sealed.tag.toBase64()),
            QString::fromLatin1(sealed.ciphertext.toBase64()));
}

QString sealToJson(const QByteArray &key, const QByteArray &plaintext)
{
    const QByteArray nonce = crypto::randomBytes(crypto::kNonceSize);
    return sealedJson(nonce, crypto::chachaSeal(key, nonce, plaintext));
}

QByteArray pinKey(const QString &pin)
{
    return crypto::sha256((kPinKeyPrefix + pin).toUtf8());
}

std::optional<QByteArray> base64Field(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return crypto::decodeBase64Strict(value.toString());
}

QStringList phraseWords(const QString &phrase)
{
    return KeyRecoveryService::normalizePhrase(phrase).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

KeyRecoveryService::KeyRecoveryService(E2eeManager &e2ee, QObject *parent)
    : QObject(parent)
    , m_e2ee(&e2ee)
{ }

QString KeyRecoveryService::normalizePhrase(const QString &phrase)
{
    return phrase.simplified().toLower();
}

QString KeyRecoveryService::hashPhrase(const QString &phrase)
{
    return crypto::sha256Hex(normalizePhrase(phrase).toUtf8());
}

bool KeyRecoveryService::isValidPhrase(const QString &phrase)
{
    return Bip39::entropyFromMnemonic(normalizePhrase(phrase)).has_value();
}

QStringList KeyRecoveryService::splitPhrase(const QString &phrase)
{
    const QStringList words = phraseWords(phrase);
    if (words.size() != kPhraseWords)
        throw KeyRecoveryError(QStringLiteral("Фраза должна состоять строго из 12 слов"));
    QStringList parts;
    for (int i = 0; i < kPhraseWords; i += kPartWords)
        parts.append(words.mid(i, kPartWords).join(QLatin1Char(' ')));
    return parts;
}

QCoro::Task<QString> KeyRecoveryService::phraseFromKey()
{
    // The service may go with its screen while the store answers.
    const QPointer<E2eeManager> e2ee = m_e2ee;
    if (!e2ee)
        throw KeyRecoveryError(QStringLiteral("Приватный ключ не найден. Авторизуйтесь заново."));
    const std::optional<QByteArray> privateKey = co_await e2ee->storedPrivateKey();
    if (!privateKey)
        throw KeyRecoveryError(QStringLiteral("Приватный ключ не найден. Авторизуйтесь заново."));
    const QByteArray entropy = privateKey->left(kPhraseEntropySize);
    // A key that is not its first half twice would come back as another key:
    // handing out its phrase would promise a backup that restores nothing.
    if (privateKey->mid(kPhraseEntropySize) != entropy)
        throw KeyRecoveryError(
            QStringLiteral("Этот ключ нельзя сохранить фразой восстановления. Создайте новые ключи."));
    co_return Bip39::mnemonicFromEntropy(entropy);
}

QCoro::Task<void> KeyRecoveryService::restoreFromPhrase(QString phrase)
{
    const QPointer<E2eeManager> e2ee = m_e2ee;
    const auto entropy = Bip39::entropyFromMnemonic(normalizePhrase(phrase));
    // Only 12 words carry the 16 bytes a key is made of.
    if (!entropy || entropy->size() != kPhraseEntropySize)
        throw KeyRecoveryError(invalidPhraseText());
    if (!e2ee)
        throw KeyRecoveryError(QStringLiteral("Сервис ключей недоступен"));
    co_await e2ee->storePrivateKey(QString::fromLatin1((*entropy + *entropy).toBase64()));
}

QString KeyRecoveryService::encryptWithPin(const QString &phrase, const QString &pin)
{
    if (pin.size() != kPinLength)
        throw KeyRecoveryError(QStringLiteral("PIN-код должен состоять из 4 цифр"));
    return sealToJson(pinKey(pin), normalizePhrase(phrase).toUtf8());
}

QString KeyRecoveryService::decryptWithPin(const QString &fileText, const QString &pin)
{
    const auto object = json::parseObject(fileText.toUtf8());
    if (!object)
        throw KeyRecoveryError(badKeyFileText());
    const auto nonce = base64Field(*object, "nonce");
    const auto tag = base64Field(*object, "mac");
    const auto ciphertext = base64Field(*object, "ciphertext");
    if (!nonce || !tag || !ciphertext || nonce->size() != crypto::kNonceSize
        || tag->size() != crypto::kTagSize)
        throw KeyRecoveryError(badKeyFileText());
    const auto plaintext = crypto::chachaOpen(pinKey(pin), *nonce, *tag, *ciphertext);
    if (!plaintext)
        throw KeyRecoveryError(badKeyFileText());
    const auto phrase = crypto::decodeUtf8Strict(*plaintext);
    if (!phrase)
        throw KeyRecoveryError(badKeyFileText());
    return *phrase;
}

QString KeyRecoveryService::encryptForCloud(const QString &privateKeyText, const QString &password)
{
    const QByteArray key = crypto::pbkdf2HmacSha256(
        password.toUtf8(), QByteArrayView(kCloudSalt), kCloudIterations, crypto::kKeySize);
    return sealToJson(key, privateKeyText.toUtf8());
}

void KeyRecoveryService::writeKeyFile(const QString &path, const QString &fileText)
{
    // Only a 4-digit PIN stands between the file and the phrase: a copy
    // another user of the machine could read is one tried offline.
    QString error;
    if (!PrivateFiles::writeWhole(path, fileText.toUtf8(), &error))
        throw KeyRecoveryError(QStringLiteral("Не удалось записать файл: ") + error);
}

QString KeyRecoveryService::readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileSize)
        throw KeyRecoveryError(QStringLiteral("Не удалось прочитать выбранный файл восстановления."));
    const QByteArray bytes = file.read(kMaxKeyFileSize + 1);
    if (bytes.size() > kMaxKeyFileSize)
        throw KeyRecoveryError(QStringLiteral("Не удалось прочитать выбранный файл восстановления."));
    return QString::fromUtf8(bytes);
}
