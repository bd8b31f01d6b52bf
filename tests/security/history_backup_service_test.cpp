/*
 * Runs a message box through the whole backup loop: its records become a JSON list, the list is
 * sealed under a password into a small JSON file, and the file is opened again and written back
 * into a box. Some tests follow that loop from end to end, others build or damage a file by hand
 * to find what the reader accepts, and the last ones give records straight to the restore step. A
 * file that cannot be opened and a record that cannot be stored are both expected to end in
 * HistoryBackupError. The tests share a fixture whose encrypted box lies in a temporary folder of
 * its own.
 */
#include "core/store/box_json.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "db/qelt.h"
#include "security/crypto/crypto_util.h"
#include "security/history_backup_error.h"
#include "security/history_backup_service.h"
#include "support/log_capture.h"
#include "support/thrown.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

// The space at the end belongs to the password. The "trimmed password" case below differs from the
// right one only by that space.
const QString kPassword = QStringLiteral("correct horse ");

// Malformed JSON gives an empty object here and no error, so a typo in a test literal shows up
// only as missing fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// GoogleTest builds a new fixture for each test, so folder, key and box are not shared between
// tests.
class HistoryBackupTest : public ::testing::Test
{
protected:
    // The order matters: the engine gets its folder first, then the box is opened in it, and the
    // store is built last, on an engine that already has its box.
    void SetUp() override
    {
        engine.init(dir.path().toStdString());
        engine.openBox("messages", BoxCipher(key));
        store = std::make_unique<MessageStoreService>(engine);
    }

    // Asks the engine each time and keeps no pointer, so after a test closes and reopens the box,
    // this gives the new one.
    EagerBox &box() { return *engine.box("messages"); }

    // What the box holds, as the backup reads it.
    QJsonArray contents() { return HistoryBackupService::readBox(box()); }

    // A server message and an own local copy, stored the way the chat stores them.
    void storeTwo()
    {
        // Cyrillic text and an emoji make sure that characters beyond ASCII survive the sealing
        // and the restore.
        store->save(ChatMessage(parse(
            R"({"id":7,"sender_id":1,"receiver_id":2,"text":"привет","reactions":{"1":"👍"},"time":"2025-01-02T03:04:05Z"})")));
        // This is the record that pendingMessages() has to return after a restore, still with the
        // id -3.
        store->saveOwnCopy(ChatMessage(
            parse(R"({"id":-3,"sender_id":1,"receiver_id":2,"text":"pending","status":"error"})")));
    }

    // Members are destroyed in reverse order, so the store goes before the engine it was built on,
    // and the folder is removed last. Keep that order when adding members.
    QTemporaryDir dir;
    // Kept for the whole test, because a box that is closed and opened again needs the same key.
    const std::vector<std::uint8_t> key = QeltEngine::generateKey();
    QeltEngine engine;
    std::unique_ptr<MessageStoreService> store;
};

TEST_F(HistoryBackupTest, ServerMessagesAndLocalCopiesComeBackUnderTheirKeys)
{
    storeTwo();
    // Serves twice: as the input of a second export and as the expected content after the restore.
    const QJsonArray before = contents();
    ASSERT_EQ(before.size(), 2);

    qsizetype count = 0;
    // The two steps the chat can take apart: recordsText() writes the list and reports the number
    // of records through the pointer, exportText() seals that text.
    const QString file
        = HistoryBackupService::exportText(HistoryBackupService::recordsText(box(), &count), kPassword);
    EXPECT_EQ(count, 2);
    // The fixed key order without spaces, and the sizes of the sealed parts.
    static const QRegularExpression shape(QString::fromLatin1(
        R"re(^\{"v":"1\.0","algo":"Argon2id \+ ChaCha20-Poly1305","salt":"([^"]+)","nonce":"([^"]+)",)re"
        R"re("mac":"([^"]+)","ciphertext":"[^"]+"\}$)re"));
    const QRegularExpressionMatch match = shape.match(file);
    ASSERT_TRUE(match.hasMatch()) << file.toStdString();
    // The pattern only shows that the fields are not empty. Decoded, they must hold a 16-byte
    // salt, a 12-byte nonce and a 16-byte tag, the last two being the sizes ChaCha20-Poly1305
    // works with.
    EXPECT_EQ(QByteArray::fromBase64(match.captured(1).toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(match.captured(2).toLatin1()).size(), 12);
    EXPECT_EQ(QByteArray::fromBase64(match.captured(3).toLatin1()).size(), 16);
    // A new salt and nonce each time.
    EXPECT_NE(HistoryBackupService::exportBackup(before, kPassword), file);

    // Without this the comparison below would hold even if the restore wrote nothing.
    box().clear();
    HistoryBackupService::restoreInto(
        box(), HistoryBackupService::decryptBackup(file, kPassword), HistoryBackupService::ImportMode::merge);
    EXPECT_EQ(contents(), before);
    // The local copy is the chat's own again, under its local key, for the offline queue.
    const QList<ChatMessage> pending = store->pendingMessages();
    // An assertion and not an expectation, since first() must not be called on an empty list.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().id(), -3);
    // Both records run from user 1 to user 2, so the conversation with 2 holds the server message
    // and the local copy.
    EXPECT_EQ(store->loadConversation(2, std::nullopt).size(), 2);
}

// recordsText() writes JSON text and readBox() builds JSON values. The two must agree on every
// shape, so the text is parsed with Qt and compared with the other result.
TEST_F(HistoryBackupTest, TheRecordsTextOfAReopenedBoxReadsAsItsRecords)
{
    storeTwo();
    // Every shape a record can hold, beside what the chat stores.
    ValueMap odd;
    odd.set("id", 9);
    // Quote, backslash and control characters need escapes in JSON, in keys as much as in values.
    // The space after \x01 ends the hex escape; the "e" of "end" is a hex digit and would
    // otherwise be taken into it.
    odd.set("quote\"back\\slash", "tab\tline\ncontrol\x01 end");
    // 301 characters but 302 bytes in UTF-8, as the last letter takes two. A length counted in the
    // wrong unit would cut it or run past it.
    odd.set("long", std::string(300, 'x') + "ё");
    // 0.1 has no exact binary form, so the text needs enough digits to give the same double when
    // parsed.
    odd.set("real", 0.1);
    odd.set("whole", 2.0);
    // JSON cannot write infinity. Both ways of reading have to put the same value in its place,
    // and the text must still parse.
    odd.set("infinite", std::numeric_limits<double>::infinity());
    odd.set(
        "nested", Value(Value::List { Value(1), Value("a"), Value(), Value(ValueMap { { "x", true } }) }));
    odd.set("ints", IntList { -1, 2 });
    // JSON object keys are texts, so the integer key 7 has to be turned into one, the same way on
    // both sides.
    odd.set("intKeys", ValueMap { { Value(7), Value("seven") } });
    box().put(9, Value(std::move(odd)));
    // Not counted below: keys 1 to 3 of interest are the two chat messages and the record with id
    // 9, which makes 3 and not 4.
    box().put(10, "a text, not a record");
    engine.box("messages")->close(); // the pointer keeps the box alive through its close
    // Opened with the same key, so the records now come from what the box had stored and not from
    // the values put in above.
    engine.openBox("messages", BoxCipher(key));

    qsizetype count = 0;
    const QByteArray text = HistoryBackupService::recordsText(box(), &count);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(parsed.array(), contents());
}

// Each damaged file must be refused with one and the same message, whatever the cause, and the
// password must stay out of the log.
TEST_F(HistoryBackupTest, OnlyTheExactPasswordAndAnUnchangedFileOpen)
{
    storeTwo();
    const QString file = HistoryBackupService::exportBackup(contents(), kPassword);
    const QJsonObject fields = QJsonDocument::fromJson(file.toUtf8()).object();

    // Another "v" or "algo" is not read.
    QJsonObject renamed = fields;
    renamed.insert("v", "2.0");
    renamed.insert("algo", "something else");
    // toJson() also indents the text and sorts the keys, which puts "ciphertext" before "salt", so
    // this case shows as well that layout and order are free.
    EXPECT_EQ(HistoryBackupService::decryptBackup(QJsonDocument(renamed).toJson(), kPassword).size(), 2);

    // Flips the lowest bit of the first byte, for example 0x41 to 0x40. The field stays valid
    // base64 of the same length, so the refusal has to come from the failed decryption and not
    // from a format check.
    auto flipped = [&](const char *key) {
        QByteArray bytes = QByteArray::fromBase64(fields.value(key).toString().toLatin1());
        bytes[0] = char(bytes[0] ^ 1);
        QJsonObject changed = fields;
        changed.insert(key, QString::fromLatin1(bytes.toBase64()));
        return QString::fromUtf8(QJsonDocument(changed).toJson());
    };
    auto without = [&](const char *key) {
        QJsonObject changed = fields;
        changed.remove(key);
        return QString::fromUtf8(QJsonDocument(changed).toJson());
    };
    auto replaced = [&](const char *key, const QJsonValue &value) {
        QJsonObject changed = fields;
        changed.insert(key, value);
        return QString::fromUtf8(QJsonDocument(changed).toJson());
    };
    // A plaintext sealed correctly that is no list of objects.
    auto sealedPlaintext = [&](const QByteArray &plaintext) {
        const QByteArray salt = crypto::randomBytes(16);
        const QByteArray nonce = crypto::randomBytes(12);
        // Sealed with the right key, so the tag matches and only the check of the decrypted
        // content is left to refuse it.
        const crypto::Sealed sealed
            = crypto::chachaSeal(HistoryBackupService::deriveKey(kPassword, salt), nonce, plaintext);
        return QString::fromUtf8(QJsonDocument(
            QJsonObject { { "salt", QString(salt.toBase64()) }, { "nonce", QString(nonce.toBase64()) },
                { "mac", QString(sealed.tag.toBase64()) },
                { "ciphertext", QString(sealed.ciphertext.toBase64()) } })
                                     .toJson());
    };
    struct Case
    {
        const char *what;
        QString text;
        QString password;
    };
    // The cases go from wrong password through changed bytes to wrong form. "AAAA" is valid base64
    // but only 3 bytes of salt. The "key file" has a nonce of 12 bytes and a mac of 16, as a
    // backup has, but no salt. The last three decrypt well and fail on their content.
    const Case cases[] = {
        { "trimmed password", file, kPassword.trimmed() },
        { "wrong password", file, "correct horse" + QString(" ") + "x" },
        { "empty password", file, "" },
        { "salt changed", flipped("salt"), kPassword },
        { "nonce changed", flipped("nonce"), kPassword },
        { "mac changed", flipped("mac"), kPassword },
        { "ciphertext changed", flipped("ciphertext"), kPassword },
        { "no mac", without("mac"), kPassword },
        { "salt is a number", replaced("salt", 5), kPassword },
        { "short salt", replaced("salt", "AAAA"), kPassword },
        { "nonce not base64", replaced("nonce", "!!!"), kPassword },
        { "cut short", file.left(file.size() / 2), kPassword },
        { "not JSON", "hello", kPassword },
        { "a key file",
            R"({"v":"1.0","nonce":"AAAAAAAAAAAAAAAA","mac":"AAAAAAAAAAAAAAAAAAAAAA==","ciphertext":"AA=="})",
            kPassword },
        { "plaintext an object", sealedPlaintext(R"({"id":1})"), kPassword },
        { "plaintext a list of numbers", sealedPlaintext("[1,2]"), kPassword },
        { "plaintext not UTF-8", sealedPlaintext("[{\"t\":\"\xff\"}]"), kPassword },
    };
    for (const Case &c : cases) {
        // A new capture for each case, so a log line left by an earlier case cannot satisfy the
        // check.
        LogCapture log;
        const auto error
            = thrown<HistoryBackupError>([&] { HistoryBackupService::decryptBackup(c.text, c.password); });
        // Stops the test here, because the next check dereferences the result.
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->message(), QString("Неверный пароль или поврежденный файл резервной копии истории."))
            << c.what;
        EXPECT_TRUE(log.contains("Ошибка дешифрования бэкапа истории: ")) << c.what;
        // "correct horse" is the common beginning of all the passwords in the table except the
        // empty one, so one search covers them.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains("correct horse")) << c.what;
    }
}

TEST_F(HistoryBackupTest, AFileOpensInAnySpellingOfItsJsonAndInNoOtherShape)
{
    // One file written by hand, so that each case can spell it its own way.
    const QByteArray salt = crypto::randomBytes(16);
    const QByteArray nonce = crypto::randomBytes(12);
    // Derived once for all the files below; the reader still derives the key anew from the salt in
    // each file.
    const QByteArray key = HistoryBackupService::deriveKey(kPassword, salt);
    // Seals the plaintext and fills the layout's placeholders. The search is case-sensitive, so
    // SALT is replaced while the field name "salt" stays, and it replaces each occurrence, which
    // the case with two ciphertexts needs.
    const auto file = [&](const QByteArray &plaintext,
                          const std::function<QByteArray(QByteArray)> &cipherText, const QByteArray &layout) {
        const crypto::Sealed sealed = crypto::chachaSeal(key, nonce, plaintext);
        QByteArray text = layout;
        text.replace("SALT", salt.toBase64());
        text.replace("NONCE", nonce.toBase64());
        text.replace("MAC", sealed.tag.toBase64());
        // The function changes only how the finished base64 is spelled. The tag was made before
        // that, so it fits the ciphertext in every case.
        text.replace("CIPHER", cipherText(sealed.ciphertext.toBase64()));
        return QString::fromUtf8(text);
    };
    const auto plain = [](QByteArray base64) { return base64; };
    const QByteArray standard = R"({"salt":"SALT","nonce":"NONCE","mac":"MAC","ciphertext":"CIPHER"})";
    // Plaintexts long enough that their base64 holds a "/" to escape.
    const QByteArray two = R"([ {"id":1,"t":"}]{[\"x"} ,{"id":2,"t":")" + QByteArray(300, '?') + R"("} ])";

    struct Case
    {
        const char *what;
        QString text;
        int records; // -1: refused
    };
    // Whitespace, field order, a byte order mark, "\/" and an escaped field name are only other
    // spellings and must open. Refused are a repeated or nested "ciphertext", an escaped newline
    // within it, an oversized field beside it, and anything that follows the object or the list.
    const Case cases[] = {
        { "spaces and brackets inside texts", file(two, plain, standard), 2 },
        { "an empty list", file("[]", plain, standard), 0 },
        { "a byte order mark", file(two, plain, "\xEF\xBB\xBF" + standard), 2 },
        { "the ciphertext first, spread over lines",
            file(two, plain,
                "{\n \"ciphertext\" : \"CIPHER\",\n\"salt\":\"SALT\",\"nonce\":\"NONCE\",\"mac\":\"MAC\"}\n"),
            2 },
        { "escaped slashes",
            file(
                two, [](QByteArray base64) { return base64.replace("/", "\\/"); }, standard),
            2 },
        { "an escaped key",
            file(two, plain, R"({"salt":"SALT","nonce":"NONCE","mac":"MAC","ciph\u0065rtext":"CIPHER"})"),
            2 },
        { "a ciphertext twice",
            file(two, plain,
                R"({"salt":"SALT","nonce":"NONCE","mac":"MAC","ciphertext":"CIPHER","ciphertext":"CIPHER"})"),
            -1 },
        { "another escape in the ciphertext",
            file(
                two, [](QByteArray base64) { return base64.insert(4, "\\n"); }, standard),
            -1 },
        { "a ciphertext only inside another field",
            file(two, plain, R"({"salt":"SALT","nonce":"NONCE","mac":"MAC","v":{"ciphertext":"CIPHER"}})"),
            -1 },
        { "a field of 70 KiB beside it",
            file(two, plain,
                R"({"v":")" + QByteArray(70 * 1024, 'v')
                    + R"(","salt":"SALT","nonce":"NONCE","mac":"MAC","ciphertext":"CIPHER"})"),
            -1 },
        { "more after the object", file(two, plain, standard + "{}"), -1 },
        { "an empty object", QStringLiteral("{}"), -1 },
        { "a list after the list", file(two + "[]", plain, standard), -1 },
        { "a record cut short", file(R"([{"id":1})", plain, standard), -1 },
    };
    for (const Case &c : cases) {
        LogCapture log;
        if (c.records < 0) {
            EXPECT_TRUE(thrown<HistoryBackupError>([&] {
                HistoryBackupService::decryptBackup(c.text, kPassword);
            })) << c.what;
            EXPECT_TRUE(log.contains("Ошибка дешифрования бэкапа истории: ")) << c.what;
            continue;
        }
        // Called twice: first inside thrown(), to see that nothing is thrown, then for the records
        // themselves.
        const auto opened = [&] { return HistoryBackupService::decryptBackup(c.text, kPassword); };
        ASSERT_FALSE(thrown<HistoryBackupError>(opened)) << c.what;
        const QJsonArray records = opened();
        ASSERT_EQ(records.size(), c.records) << c.what;
        // The first text holds closing and opening brackets and an escaped quote. Were they taken
        // for structure, the record would end too early.
        if (c.records == 2) {
            EXPECT_EQ(records.at(0).toObject().value("t").toString(), QStringLiteral("}]{[\"x")) << c.what;
        }
    }
}

TEST_F(HistoryBackupTest, AnEmptyPasswordMakesNoBackupYetAFileSealedUnderOneStillOpens)
{
    storeTwo();
    qsizetype count = 0;
    const QByteArray records = HistoryBackupService::recordsText(box(), &count);
    // A null QString and an empty one are different states in Qt, so both are tried, on both ways
    // to export.
    for (const QString &empty : { QString(), QStringLiteral("") }) {
        EXPECT_THROW(HistoryBackupService::exportBackup(contents(), empty), std::invalid_argument);
        EXPECT_THROW(HistoryBackupService::exportText(records, empty), std::invalid_argument);
    }

    // A file some earlier client sealed under no password.
    const QByteArray salt = crypto::randomBytes(HistoryBackupService::kSaltSize);
    // seal() takes a finished key, which gets around the password check of the export functions.
    // It must be given the same salt the key came from, since the reader has only the file and the
    // password to derive the key again.
    const QString file
        = HistoryBackupService::seal(contents(), HistoryBackupService::deriveKey(QString(), salt), salt);
    EXPECT_EQ(HistoryBackupService::decryptBackup(file, QString()), contents());
    EXPECT_EQ(HistoryBackupService::decryptBackup(file, QStringLiteral("")), contents());
    EXPECT_TRUE(thrown<HistoryBackupError>([&] { HistoryBackupService::decryptBackup(file, kPassword); }));
}

TEST_F(HistoryBackupTest, MergeReplacesSameIdsAndClearKeepsOnlyTheFile)
{
    storeTwo();
    // The box now holds the ids 7, -3 and 9, while the file below brings 7 and 11.
    store->save(ChatMessage(parse(R"({"id":9,"sender_id":2,"receiver_id":1,"text":"stays"})")));
    const QJsonArray file { parse(
                                R"({"id":7,"sender_id":1,"receiver_id":2,"text":"edited","status":"sent"})"),
        parse(R"({"id":11,"sender_id":2,"receiver_id":1,"text":"new","status":"sent"})") };

    // Merging overwrites 7 with "edited", adds 11 and leaves -3 and 9 alone, which makes four
    // texts.
    HistoryBackupService::restoreInto(box(), file, HistoryBackupService::ImportMode::merge);
    QStringList texts;
    for (const QJsonValue &record : contents())
        texts.append(record.toObject().value("text").toString());
    // Sorted because the order of the records in the box is not the point here.
    texts.sort();
    EXPECT_EQ(texts, (QStringList { "edited", "new", "pending", "stays" }));

    HistoryBackupService::restoreInto(box(), file, HistoryBackupService::ImportMode::clear);
    EXPECT_EQ(contents(), file);
}

TEST_F(HistoryBackupTest, ARecordTheStoreCannotKeyLeavesTheBoxAsItWas)
{
    storeTwo();
    const QJsonArray before = contents();
    const QJsonObject good = parse(R"({"id":12,"text":"fine"})");
    // 4294967296 is 2^32, one more than the highest key 4294967295. The others have a fraction, a
    // text that is no number, no id at all, or are no object.
    const QJsonValue bad[] = {
        parse(R"({"id":4294967296,"text":"beyond the keys"})"),
        parse(R"({"id":1.5})"),
        parse(R"({"id":"abc"})"),
        parse(R"({"text":"no id"})"),
        QJsonValue(QStringLiteral("not an object")),
    };
    for (const QJsonValue &record : bad) {
        for (const auto mode :
            { HistoryBackupService::ImportMode::merge, HistoryBackupService::ImportMode::clear }) {
            EXPECT_TRUE(thrown<HistoryBackupError>([&] {
                // The good record comes first. If records were written as they are checked, id 12
                // would stay behind, and in clear mode the old messages would already be gone.
                HistoryBackupService::restoreInto(box(), QJsonArray { good, record }, mode);
            })) << QJsonDocument(QJsonArray { record }).toJson().toStdString();
            EXPECT_EQ(contents(), before);
        }
    }
    // The highest key and a text id are keyable.
    HistoryBackupService::restoreInto(box(),
        QJsonArray { parse(R"({"id":4294967295})"), parse(R"({"id":"13"})") },
        HistoryBackupService::ImportMode::merge);
    EXPECT_TRUE(box().containsKey(Key(4294967295LL)));
    // The text id "13" is stored under the integer key 13.
    EXPECT_TRUE(box().containsKey(Key(13)));
}

} // namespace
