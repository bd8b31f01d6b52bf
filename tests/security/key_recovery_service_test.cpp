/*
 * Covers the three ways a user can carry a private key over to another device: as a phrase of 12
 * words, as a key file that seals this phrase under a PIN, and as a cloud blob that seals the key
 * text under a password. The fixture stacks the service on an E2eeManager and that on a secure
 * store in memory, so tests can plant a key in the store or look at what a restore left there.
 * Some expected values were computed independently, which ties the formats down beyond a mere
 * round trip. Refusals are expected as KeyRecoveryError, mostly compared by their exact message.
 */
#include "core/net/json_util.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_error.h"
#include "security/key_recovery_service.h"
#include "support/creation_watch.h"
#include "support/run_task.h"
#include "support/thrown.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The entry the manager keeps the private key under. The tests use it to reach the store directly,
// past the manager.
const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);
// Twelve BIP39 words carry 12 x 11 = 132 bits: 16 bytes of key material and 4 bits of checksum.
// The checksum sits in the last word, so twelve times "abandon" is not a valid phrase.
const QString kZeroPhrase = QStringLiteral(
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
const QString kBadPin = QStringLiteral("Неверный PIN-код или поврежденный файл восстановления");

// Sealed independently: the phrase above under SHA-256("tormiq_hush_grain_0_1234"), nonce all zeros.
const QString kKnownKeyFile = QStringLiteral(
    "{\"v\":\"1.0\",\"nonce\":\"AAAAAAAAAAAAAAAA\",\"mac\":\"s16jfIIpn/pBzt0jBsgVbA==\",\"ciphertext\":"
    "\"blgttWqDOSXpPkAB7jyMpdLX7zMG+ASbxaaOh/YjqJmi4TIeA+waoDIrMcqr6eTI0nBn3BOaeevgQUWZz+SnMbx9V7nJGF0p/"
    "D9yl0o5zc4b"
    "GtZ56b9edwrSSGtJ\"}");

// Gives a readable text when nothing was thrown, so a missing refusal fails the comparison instead
// of dereferencing an empty optional.
QString messageOf(const std::optional<KeyRecoveryError> &error)
{
    return error ? error->message() : QStringLiteral("<nothing thrown>");
}

class KeyRecoveryServiceTest : public ::testing::Test
{
protected:
    // Reads the store itself and not the manager, so nothing the manager has cached can hide a
    // wrong entry. A missing entry reads as an empty text.
    QString storedKey() const { return store.peek(kEntry).value_or(QString()); }

    // Each member is built on the one before it, so this order must stay.
    MemorySecureStore store;
    E2eeManager e2ee { store };
    KeyRecoveryService service { e2ee };
};

// The phrase has room for 16 bytes while a key has 32, so this works only because a generated key
// repeats its first half in the second.
TEST_F(KeyRecoveryServiceTest, NewKeyToPhraseAndBackIsTheSameKey)
{
    const QByteArray publicKey = runTask(e2ee.generateAndStoreKeyPair());
    const QString original = storedKey();
    const QString phrase = runTask(service.phraseFromKey());
    EXPECT_EQ(phrase.split(QLatin1Char(' ')).size(), 12);
    EXPECT_TRUE(KeyRecoveryService::isValidPhrase(phrase));

    // Restored on another device.
    MemorySecureStore otherStore;
    E2eeManager otherE2ee(otherStore);
    KeyRecoveryService other(otherE2ee);
    runTask(other.restoreFromPhrase(phrase));
    // The stored text itself is the same, not just an equivalent key.
    EXPECT_EQ(otherStore.peek(kEntry), original);
    EXPECT_EQ(runTask(otherE2ee.myFingerprint()), runTask(e2ee.myFingerprint()));
    // Derives the public key again from the stored text, which ties that text to the pair handed
    // out at the start.
    EXPECT_EQ(E2eeManager::publicKeyFor(*E2eeManager::decodePrivateKeyText(original)), publicKey);
    EXPECT_EQ(runTask(other.phraseFromKey()), phrase);
}

TEST_F(KeyRecoveryServiceTest, PhraseOfAKnownKey)
{
    store.put(kEntry, QString::fromLatin1(QByteArray(32, '\0').toBase64()));
    EXPECT_EQ(runTask(service.phraseFromKey()), kZeroPhrase);
    // With all bits set, each group of 11 is 2047, the last word of the list, "zoo". The twelfth
    // word has only 7 bits from the key and 4 from the checksum, hence "wrong".
    store.put(kEntry, QString::fromLatin1(QByteArray(32, '\xff').toBase64()));
    EXPECT_EQ(runTask(service.phraseFromKey()),
        QStringLiteral("zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"));
}

TEST_F(KeyRecoveryServiceTest, PhraseFromKeyRefusals)
{
    // The store of a new fixture is empty, so no key is found.
    EXPECT_EQ(messageOf(thrown<KeyRecoveryError>([&] { runTask(service.phraseFromKey()); })),
        QStringLiteral("Приватный ключ не найден. Авторизуйтесь заново."));

    // A key whose halves differ cannot come back from its phrase: no phrase is
    // better than one that restores another key.
    QByteArray key(32, '\x11');
    // Byte 31 is the last of the second half. A comparison that stops one byte early would miss
    // it.
    key[31] = '\x12';
    store.put(kEntry, QString::fromLatin1(key.toBase64()));
    EXPECT_TRUE(thrown<KeyRecoveryError>([&] { runTask(service.phraseFromKey()); }));
}

TEST_F(KeyRecoveryServiceTest, RestoreRefusesAndKeepsTheStoredKey)
{
    // Not a key at all, but the test needs only a value it can recognise afterwards.
    store.put(kEntry, QStringLiteral("kept"));
    // In turn: nothing, twelve words with a wrong checksum, eleven words, and a phrase that is
    // valid but too long.
    const QString refused[] = {
        QString(),
        QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                       "abandon abandon"),
        QStringLiteral(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"),
        // valid BIP39, but 24 words carry 32 bytes, not the 16 a key is made of
        QStringLiteral(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art"),
    };
    for (const QString &phrase : refused) {
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>([&] { runTask(service.restoreFromPhrase(phrase)); })),
            QStringLiteral("Неверная или поврежденная фраза восстановления"))
            << phrase.toStdString();
        // Checked after each refusal, as a restore must not touch the old key before the new one
        // is known to be good.
        EXPECT_EQ(storedKey(), QStringLiteral("kept"));
    }
    // The 24 words pass isValidPhrase() and are still refused above, so a passed check does not
    // promise that the restore will succeed.
    EXPECT_TRUE(KeyRecoveryService::isValidPhrase(refused[3]));
}

TEST_F(KeyRecoveryServiceTest, APhraseWithAControlCharacterAfterAWordFailsTheCheckAndRestoresNothing)
{
    // kZeroPhrase with one character put after its first or last word.
    const auto marked = [](int word, QChar mark) {
        // The mark is joined to the word and the words are then put together with spaces again, so
        // it becomes part of a word and not a separator. Index 11 is the last word.
        QStringList words = kZeroPhrase.split(QLatin1Char(' '));
        words[word] += mark;
        return words.join(QLatin1Char(' '));
    };
    store.put(kEntry, QStringLiteral("kept"));
    // Tabs and line breaks count as spaces between words, as the next test shows. These characters
    // do not, and they must not be dropped silently either, wherever they stand.
    const struct
    {
        const char *name;
        QString phrase;
    } cases[] = {
        { "NUL after the first word", marked(0, QChar(0x00)) },
        { "NUL after the last word", marked(11, QChar(0x00)) },
        { "start of heading", marked(0, QChar(0x01)) },
        { "escape", marked(5, QChar(0x1B)) },
        { "delete", marked(11, QChar(0x7F)) },
        { "a C1 control", marked(3, QChar(0x9B)) },
        { "a zero-width space", marked(0, QChar(0x200B)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(KeyRecoveryService::isValidPhrase(c.phrase));
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>([&] { runTask(service.restoreFromPhrase(c.phrase)); })),
            QStringLiteral("Неверная или поврежденная фраза восстановления"));
        EXPECT_EQ(storedKey(), QStringLiteral("kept"));
    }
    // The unmarked phrase passes, so the refusals above come from the added character alone.
    EXPECT_TRUE(KeyRecoveryService::isValidPhrase(kZeroPhrase));
}

TEST_F(KeyRecoveryServiceTest, MessyPhraseActsLikeItsNormalisedForm)
{
    // Mixed case, doubled spaces, a tab, line breaks and blanks at both ends, as typing or pasting
    // can produce.
    const QString messy
        = QStringLiteral("  ABANDON abandon  abandon\tabandon abandon abandon\nabandon abandon "
                         "abandon abandon Abandon   about \r\n");
    EXPECT_EQ(KeyRecoveryService::normalizePhrase(messy), kZeroPhrase);
    // A fixed value, because the server compares with a hash it already has. Any change to the
    // normalising or the hashing would stop old phrases from matching.
    EXPECT_EQ(KeyRecoveryService::hashPhrase(messy),
        QStringLiteral("c557eec878dfd852ba3f88087c4f350f09c55537ab5e549c3cd14320ec3cef38"));
    EXPECT_EQ(KeyRecoveryService::hashPhrase(messy), KeyRecoveryService::hashPhrase(kZeroPhrase));
    EXPECT_TRUE(KeyRecoveryService::isValidPhrase(messy));
    // The messy text goes in and the normalised one comes out, so the file holds the cleaned
    // phrase.
    EXPECT_EQ(KeyRecoveryService::decryptWithPin(
                  KeyRecoveryService::encryptWithPin(messy, QStringLiteral("0000")), QStringLiteral("0000")),
        kZeroPhrase);

    // A restore replaces the key and empties the shared-key cache.
    runTask(e2ee.generateAndStoreKeyPair());
    runTask(e2ee.sharedKeyFor(E2eeManager::newKeyPair().publicKey));
    // Makes sure there is something in the cache, or the check for an empty one at the end would
    // prove nothing.
    ASSERT_EQ(e2ee.cachedKeyCount(), 1);
    runTask(service.restoreFromPhrase(messy));
    EXPECT_EQ(storedKey(), QString::fromLatin1(QByteArray(32, '\0').toBase64()));
    // Shared keys come from the private key, so those made with the replaced one must not be used
    // any longer.
    EXPECT_EQ(e2ee.cachedKeyCount(), 0);
}

TEST_F(KeyRecoveryServiceTest, FriendsSplit)
{
    // Twelve words become three parts of four. The capital letter and the extra spaces are gone
    // from the parts, so the phrase is normalised before it is cut.
    const QStringList parts
        = KeyRecoveryService::splitPhrase(QStringLiteral(" Legal winner thank year  wave sausage "
                                                         "worth useful legal winner thank yellow"));
    EXPECT_EQ(parts,
        (QStringList { QStringLiteral("legal winner thank year"), QStringLiteral("wave sausage worth useful"),
            QStringLiteral("legal winner thank yellow") }));
    // Joined again, the parts are the phrase the server knows the hash of.
    EXPECT_EQ(KeyRecoveryService::hashPhrase(parts.join(QLatin1Char(' '))),
        KeyRecoveryService::hashPhrase(
            QStringLiteral("legal winner thank year wave sausage worth useful legal "
                           "winner thank yellow")));

    QStringList words = kZeroPhrase.split(QLatin1Char(' '));
    // Eleven words, thirteen and none: the count must be exactly 12.
    for (const QStringList &wrong :
        { words.mid(1), words + QStringList { QStringLiteral("zoo") }, QStringList() })
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>(
                      [&] { KeyRecoveryService::splitPhrase(wrong.join(QLatin1Char(' '))); })),
            QStringLiteral("Фраза должна состоять строго из 12 слов"));
}

TEST_F(KeyRecoveryServiceTest, KeyFileOpensOnlyWithItsPin)
{
    // A file made elsewhere must open, so both the layout and the way the PIN becomes a key are
    // held fixed. A round trip alone would not notice if sealing and opening changed together.
    EXPECT_EQ(KeyRecoveryService::decryptWithPin(kKnownKeyFile, QStringLiteral("1234")), kZeroPhrase);

    const QString file = KeyRecoveryService::encryptWithPin(kZeroPhrase, QStringLiteral("4321"));
    // Version, nonce, mac, ciphertext, without spaces: the text is compared by position because a
    // parsed object would not show the order.
    EXPECT_TRUE(file.startsWith(QStringLiteral("{\"v\":\"1.0\",\"nonce\":\"")));
    EXPECT_LT(file.indexOf(QStringLiteral("\"nonce\"")), file.indexOf(QStringLiteral("\"mac\"")));
    EXPECT_LT(file.indexOf(QStringLiteral("\"mac\"")), file.indexOf(QStringLiteral("\"ciphertext\"")));
    EXPECT_FALSE(file.contains(QLatin1Char(' ')));
    EXPECT_EQ(KeyRecoveryService::decryptWithPin(file, QStringLiteral("4321")), kZeroPhrase);

    // Opening does not judge the form of the PIN. "4321 " is not trimmed, and a malformed PIN gets
    // the same message as a wrong one.
    for (const char16_t *pin : { u"1235", u"4321 ", u"", u"abcd" })
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>(
                      [&] { KeyRecoveryService::decryptWithPin(file, QString::fromUtf16(pin)); })),
            kBadPin);

    // Sealing does judge it and names the rule, as a file under any other PIN should not come into
    // being.
    for (const char16_t *pin : { u"123", u"12345", u"" })
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>(
                      [&] { KeyRecoveryService::encryptWithPin(kZeroPhrase, QString::fromUtf16(pin)); })),
            QStringLiteral("PIN-код должен состоять из 4 цифр"));
}

TEST_F(KeyRecoveryServiceTest, DamagedKeyFilesAreRefused)
{
    QJsonObject good = *json::parseObject(kKnownKeyFile.toUtf8());
    // Works on a copy, so each case differs from the good file in one field only. An undefined
    // value removes the field.
    auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject changed = good;
        if (value.isUndefined())
            changed.remove(QLatin1String(key));
        else
            changed[QLatin1String(key)] = value;
        return QString::fromUtf8(json::compact(changed));
    };
    QByteArray ciphertext = *crypto::decodeBase64Strict(good.value(QStringLiteral("ciphertext")).toString());
    // One changed bit leaves the length and the base64 intact, so only the authentication can
    // notice it.
    ciphertext[5] = char(ciphertext[5] ^ 0x01);

    // Texts that are no JSON object, then fields that are changed, missing, of the wrong type or
    // of the wrong length. "AAAAAAAAAAA=" is valid base64 for 8 bytes where a nonce has 12, and
    // the last mac has 15 bytes where a tag has 16.
    const QString damaged[] = {
        QString(),
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        kKnownKeyFile.left(kKnownKeyFile.size() - 2),
        with("ciphertext", QString::fromLatin1(ciphertext.toBase64())),
        with("ciphertext", QJsonValue::Undefined),
        with("nonce", 12),
        with("nonce", QStringLiteral("AAAAAAAAAAA=")),
        with("mac", QStringLiteral("not base64!")),
        with("mac", QString::fromLatin1(QByteArray(15, 'm').toBase64())),
    };
    for (const QString &text : damaged)
        EXPECT_EQ(messageOf(thrown<KeyRecoveryError>(
                      [&] { KeyRecoveryService::decryptWithPin(text, QStringLiteral("1234")); })),
            kBadPin)
            << text.toStdString();
    // "v" is not read.
    EXPECT_EQ(KeyRecoveryService::decryptWithPin(with("v", QJsonValue::Undefined), QStringLiteral("1234")),
        kZeroPhrase);
}

TEST_F(KeyRecoveryServiceTest, KeyFileOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(KeyRecoveryService::kKeyFileName));
    KeyRecoveryService::writeKeyFile(path, kKnownKeyFile);
    KeyRecoveryService::writeKeyFile(path, kKnownKeyFile); // replaces
    EXPECT_EQ(KeyRecoveryService::readKeyFile(path), kKnownKeyFile);

    EXPECT_THROW(
        KeyRecoveryService::readKeyFile(dir.filePath(QStringLiteral("missing.qkey"))), KeyRecoveryError);
    // Missing folders are not created; the write fails instead.
    EXPECT_THROW(KeyRecoveryService::writeKeyFile(
                     dir.filePath(QStringLiteral("no/such/folder/x.qkey")), kKnownKeyFile),
        KeyRecoveryError);
    QFile big(dir.filePath(QStringLiteral("big.qkey")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A file of 1 MiB is refused while reading, before any PIN comes into it.
    big.write(QByteArray(1024 * 1024, 'x'));
    big.close();
    EXPECT_THROW(KeyRecoveryService::readKeyFile(big.fileName()), KeyRecoveryError);
}

// The PIN has 10,000 values: a key file another user could read is one
// they could open offline.
TEST_F(KeyRecoveryServiceTest, TheKeyFileIsTheUsersAloneFromItsFirstByteAlsoOverAReadableCopy)
{
    // Under umask 022 a file created with default rights gets 0644, so a mode of 0600 can only
    // come from the service itself.
    const ScopedUmask umask(022);
    for (const bool readableCopyThere : { false, true }) {
        SCOPED_TRACE(readableCopyThere ? "over a readable copy" : "a new file");
        QTemporaryDir dir;
        const QString name = QString::fromLatin1(KeyRecoveryService::kKeyFileName);
        const QString path = dir.filePath(name);
        // The inner scope closes the file, so the older content is on disk with its readable mode
        // before the service writes over it.
        if (readableCopyThere) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older");
        }
        // Has to be in place before the write, since it reports on files as they are created. The
        // mode checked afterwards would not show a file that was readable for a moment.
        CreationWatch watch(dir.path());
        KeyRecoveryService::writeKeyFile(path, kKnownKeyFile);
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(watch.notPrivate(), "");
        // Hidden files are listed too, so a temporary file with a leading dot would be found.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(),
            name.toStdString())
            << "nothing left beside it";
        EXPECT_EQ(KeyRecoveryService::readKeyFile(path), kKnownKeyFile);
    }
}

TEST_F(KeyRecoveryServiceTest, CloudBlobOpensWithThePasswordsKey)
{
    const QString keyText = QString::fromLatin1(QByteArray(32, '\x42').toBase64());
    // The password has Cyrillic letters and a space, so the key below matches only if its UTF-8
    // bytes are used unchanged.
    const QString blob = KeyRecoveryService::encryptForCloud(keyText, QStringLiteral("пароль 123"));
    EXPECT_TRUE(blob.startsWith(QStringLiteral("{\"v\":\"1.0\",\"nonce\":\"")));
    const QJsonObject object = *json::parseObject(blob.toUtf8());
    // Dereferences the decoded value, so it is meant only for fields that are present and valid
    // base64.
    auto field = [&](const char *key) {
        return *crypto::decodeBase64Strict(object.value(QLatin1String(key)).toString());
    };

    // PBKDF2-HMAC-SHA256("пароль 123", "pelqorin_mesh_drift_pad_k7", 10000, 32), computed independently.
    const QByteArray key
        = QByteArray::fromHex("b99fd48ce08f2e22bd29cc42d78d2ea99bc115272582d33593b2d2010841ed6d");
    // What is sealed is the base64 text of the key and not its 32 raw bytes.
    EXPECT_EQ(crypto::chachaOpen(key, field("nonce"), field("mac"), field("ciphertext")), keyText.toUtf8());
    const QByteArray otherKey
        = crypto::pbkdf2HmacSha256("пароль 124", "pelqorin_mesh_drift_pad_k7", 10000, 32);
    // The other password differs in its last digit only. chachaOpen() reports the mismatch with an
    // empty result and does not throw.
    EXPECT_FALSE(crypto::chachaOpen(otherKey, field("nonce"), field("mac"), field("ciphertext")));
}

} // namespace
