/*
 * Exercises the storage of chat messages from JSON text to box record and back. The BoxJson tests
 * convert values in memory only, while the fixture tests drive a MessageStoreService over a real
 * engine whose keyed box lies in a temporary folder. Messages are written as JSON literals, saved
 * through the service and then checked from two sides: the raw record in the box, and the list the
 * service returns. Records from the server sit under integer keys and the client's own unsent
 * copies under string keys such as "local:-5", and the queries have to bring both together in id
 * order. Tests that call reopen() check what was really written to disk, since the engine and the
 * service are rebuilt over the same folder.
 */
#include "core/store/box_json.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "db/qelt.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Gives the same 32 bytes on each call, because reopen() must open the box with the key it was
// written with. The largest value is 7 * 31 + 3 = 220, so the narrowing to a byte cuts nothing
// off.
std::vector<std::uint8_t> testKey()
{
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i)
        key[std::size_t(i)] = std::uint8_t(7 * i + 3);
    return key;
}

// Text that does not parse, or whose root is not an object, gives an empty object and no error. A
// typo in a test's literal therefore shows up later as missing fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

ChatMessage message(const char *json)
{
    return ChatMessage(parse(json));
}

// Keeps the order of the list, so a comparison checks sorting as well as selection. A message
// without an id counts as 0 and still takes its place instead of vanishing from the result.
QList<qint64> idsOf(const QList<ChatMessage> &messages)
{
    QList<qint64> ids;
    for (const ChatMessage &m : messages)
        ids.append(m.id().value_or(0));
    return ids;
}

class MessageStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { reopen(); }

    // A new engine over the same folder: the old one closes its box first.
    void reopen()
    {
        // The service was built on the engine, so it is dropped before the engine it uses.
        store.reset();
        engine.reset();
        engine = std::make_unique<QeltEngine>();
        engine->init(dir.path().toStdString());
        engine->openBox("messages", BoxCipher(testKey()));
        store = std::make_unique<MessageStoreService>(*engine);
    }

    // Looks the box up on each call, so it follows the engine through reopen(). The result is
    // dereferenced without a check: call it only while the box is open.
    EagerBox &box() { return *engine->box("messages"); }

    // Declared first and so destroyed last: the service goes, then the engine, and only then is
    // the folder with the box files removed.
    QTemporaryDir dir;
    std::unique_ptr<QeltEngine> engine;
    std::unique_ptr<MessageStoreService> store;
};

TEST(BoxJson, KeepsEveryKeyWithItsType)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through double would give
    // 9007199254740992. The number thus proves that whole numbers stay 64-bit integers on the way
    // in.
    const QJsonObject record = parse(R"({"id": 42, "half": 0.5, "big": 9007199254740993,
        "none": null, "flag": true, "text": "Привет 👋", "list": [1, "a", null, {"x": [2.5]}],
        "nested": {"is_read": 0, "deeper": {"k": false}}})");
    const ValueMap stored = boxjson::fromJsonObject(record);
    EXPECT_TRUE(stored.find("id")->is<std::int64_t>());
    EXPECT_TRUE(stored.find("half")->is<double>());
    EXPECT_EQ(stored.find("big")->as<std::int64_t>(), 9007199254740993LL);
    EXPECT_TRUE(stored.find("none")->isNull());
    // The null entry counts too: a key with a null value must be stored, not dropped.
    EXPECT_EQ(stored.size(), std::size_t(record.size()));

    const QJsonObject back = boxjson::toJsonObject(stored);
    EXPECT_EQ(back, record);
    // QJsonValue reports whole and fractional numbers alike as Double, so its own type cannot tell
    // them apart. The variant's type id can: 0.5 must come back as a double and 42 as a 64-bit
    // integer.
    EXPECT_EQ(back.value("half").toVariant().typeId(), QMetaType::Double);
    EXPECT_EQ(back.value("id").toVariant().typeId(), QMetaType::LongLong);
}

// Box values know more types than JSON does. Typed lists become plain arrays, bytes become
// numbers, and what JSON cannot express turns into null or text, so that converting a map never
// loses a key.
TEST(BoxJson, ValuesWithoutAJsonFormTakeTheNearestOne)
{
    ValueMap map;
    map.set(Value("bytes"), Value(ByteList { 1, 255 }));
    map.set(Value("ints"), Value(IntList { -1, 2 }));
    map.set(Value("strings"), Value(StringList { "a", "b" }));
    map.set(Value("bools"), Value(BoolList { true, false }));
    map.set(Value("nan"), Value(std::nan("")));
    // Thirty digits fit neither a 64-bit integer nor exactly a double, so the number travels as
    // its decimal text.
    map.set(Value("big"), Value(BigInt::parse("123456789012345678901234567890")));
    // JSON object keys are strings, so the integer key 7 has to come out as "7".
    map.set(Value(7), Value("int key"));
    const QJsonObject json = boxjson::toJsonObject(map);
    EXPECT_EQ(json.value("bytes").toArray(), (QJsonArray { 1, 255 }));
    EXPECT_EQ(json.value("ints").toArray(), (QJsonArray { -1, 2 }));
    EXPECT_EQ(json.value("strings").toArray(), (QJsonArray { "a", "b" }));
    EXPECT_EQ(json.value("bools").toArray(), (QJsonArray { true, false }));
    EXPECT_TRUE(json.value("nan").isNull());
    EXPECT_EQ(json.value("big").toString(), "123456789012345678901234567890");
    EXPECT_EQ(json.value("7").toString(), "int key");
}

// There are two ways from a value to JSON: appendJsonText() writes text directly, toJson() builds
// Qt values. The test parses the text and demands the same result, so a change to one has to be
// matched in the other.
TEST(BoxJson, TextWrittenDirectlyReadsAsTheJsonValues)
{
    // Chosen for the spots where the two ways could part: NaN, control characters and quotes that
    // need escaping, bytes that are not valid UTF-8, empty and nested containers, and a map whose
    // keys 7 and "7" both become "7" in JSON.
    const std::vector<Value> values = { Value(), Value(-42), Value(0.1), Value(2.0), Value(std::nan("")),
        Value(true), Value("quote\" back\\ tab\t nl\n \x01 ё 👍"), Value(std::string("ill \xff\xc3 formed")),
        Value(Value::List { Value(1), Value("a"), Value(ValueMap { { "x", false } }) }),
        Value(ValueMap { { "a", Value(IntList { 1, -2 }) }, { "b", Value(ValueMap {}) } }),
        Value(ValueMap { { Value(7), Value("int key") }, { Value("7"), Value("text key") } }),
        Value(BigInt::parse("123456789012345678901234567890")) };
    for (const Value &value : values) {
        // A JSON document needs an array or object at its root, so a bare value such as -42 is
        // wrapped in an array before parsing.
        QByteArray text = "[";
        boxjson::appendJsonText(value, text);
        text += ']';
        QJsonParseError error;
        const QJsonArray parsed = QJsonDocument::fromJson(text, &error).array();
        // Stops at the first text that does not parse, as the comparison below would then only see
        // an empty array.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << value.toString() << ": " << text.toStdString();
        EXPECT_EQ(parsed, QJsonArray { boxjson::toJson(value) }) << text.toStdString();
    }
}

TEST_F(MessageStoreTest, SaveStoresTheStatusAndReactionsInTheirBoxForm)
{
    // No status at all, and further down a null one, are both stored as "sent"; a status that is
    // given, like "delivered", is kept.
    store->save(message(R"({"id": 1, "sender_id": 5, "receiver_id": 9, "text": "a"})"));
    store->save(message(R"({"id": 2, "sender_id": 5, "receiver_id": 9, "status": "delivered",
        "reactions": {"1": "👍"}})"));
    store->save(
        message(R"({"id": 3, "sender_id": 9, "receiver_id": 5, "status": null, "reactions": "not json"})"));
    // Keys the service does not interpret, nested values and nulls included, have to pass through
    // the box unchanged.
    store->save(message(R"({"id": 4, "sender_id": 9, "receiver_id": 5, "reactions": null,
        "poll_data": {"options": ["a", "b"]}, "custom_key": [1, {"x": null}]})"));

    const ValueMap first = box().get(1).as<ValueMap>();
    EXPECT_EQ(first.find("status")->as<std::string>(), "sent");
    const ValueMap second = box().get(2).as<ValueMap>();
    EXPECT_EQ(second.find("status")->as<std::string>(), "delivered");
    // In the box the reactions are a string of compact JSON, not a nested map. Loading turns that
    // text back into an object, and null or text that does not parse comes back as an empty one.
    EXPECT_EQ(second.find("reactions")->as<std::string>(), R"({"1":"👍"})");
    EXPECT_EQ(box().get(3).as<ValueMap>().find("status")->as<std::string>(), "sent");

    // Peer 5 is the sender of messages 1 and 2 and the receiver of 3 and 4, so one query has to
    // match either side.
    const QList<ChatMessage> loaded = store->loadConversation(5, std::nullopt);
    ASSERT_EQ(idsOf(loaded), (QList<qint64> { 1, 2, 3, 4 }));
    EXPECT_EQ(loaded[0].json().value("reactions").toObject(), QJsonObject());
    EXPECT_EQ(loaded[1].json().value("reactions").toObject(), parse(R"({"1": "👍"})"));
    EXPECT_EQ(loaded[2].json().value("reactions").toObject(), QJsonObject()) << "text that is not JSON";
    EXPECT_EQ(loaded[3].json().value("reactions").toObject(), QJsonObject());
    EXPECT_EQ(loaded[3].json().value("poll_data").toObject(), parse(R"({"options": ["a", "b"]})"));
    EXPECT_EQ(loaded[3].json().value("custom_key").toArray(),
        (QJsonArray { 1, QJsonObject { { "x", QJsonValue() } } }));
}

// With a group id the group alone decides. Without one, a message belongs to the peer when he is
// its sender or receiver and it names no group; a null group_id counts as none.
TEST_F(MessageStoreTest, AConversationIsAGroupOrTheOneToOneMessagesWithThePeer)
{
    store->save(message(R"({"id": 30, "sender_id": 5, "receiver_id": 1})"));
    store->save(message(R"({"id": 10, "sender_id": 1, "receiver_id": 5, "group_id": null})"));
    store->save(message(R"({"id": 20, "sender_id": 5, "receiver_id": 0, "group_id": 9})"));
    store->save(message(R"({"id": 25, "sender_id": 7, "group_id": 9, "topic_id": 3})"));
    store->save(message(R"({"id": 40, "sender_id": 1, "receiver_id": 6})"));
    // An id written as the string "5" must match the number 5. Saved last but one after 30 and 10,
    // it also helps to show that the result is sorted by id and not by time of saving.
    store->save(message(R"({"id": 50, "sender_id": "5", "receiver_id": 1})"));

    EXPECT_EQ(idsOf(store->loadConversation(5, std::nullopt)), (QList<qint64> { 10, 30, 50 }))
        << "a group message sent by user 5 is not part of the chat with 5";
    EXPECT_EQ(idsOf(store->loadConversation(5, 9)), (QList<qint64> { 20, 25 }))
        << "the peer id does not matter";
    EXPECT_EQ(idsOf(store->loadConversation(0, 9)), (QList<qint64> { 20, 25 }));
    EXPECT_TRUE(store->loadConversation(8, std::nullopt).isEmpty());
}

TEST_F(MessageStoreTest, LocalCopiesLiveUnderStringKeysAndKeepTheirNumericId)
{
    store->saveOwnCopy(
        message(R"({"id": -1700000000000, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
    store->saveOwnCopy(
        message(R"({"id": -1700000005000, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
    // What the server sends is never a local copy, whatever its id or status says.
    store->save(message(R"({"id": 12, "sender_id": 1, "receiver_id": 5, "status": "error"})"));
    store->save(message(R"({"id": 11, "sender_id": 1, "receiver_id": 5, "status": "sent"})"));
    {
        LogCapture log;
        // A negative id would need a local key, which save() does not hand out: the message is
        // refused with a log line and nothing is stored.
        store->save(message(R"({"id": -9, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
        EXPECT_TRUE(log.contains("MessageStoreService: Error saving to Qelt:"));
    }
    EXPECT_FALSE(box().containsKey("local:-9"));

    // The key is a string, yet the "id" field inside the record stays a negative integer, as
    // sorting and marking work with the number.
    const Value stored = box().get("local:-1700000000000");
    ASSERT_TRUE(stored.is<ValueMap>());
    EXPECT_EQ(stored.as<ValueMap>().find("id")->as<std::int64_t>(), -1700000000000LL);

    // The copy made later (more negative id) comes first; no server record.
    EXPECT_EQ(idsOf(store->pendingMessages()), (QList<qint64> { -1700000005000, -1700000000000 }));
    // Ascending order puts the negative ids of local copies ahead of the server's 11 and 12.
    EXPECT_EQ(idsOf(store->loadConversation(5, std::nullopt)),
        (QList<qint64> { -1700000005000, -1700000000000, 11, 12 }));

    store->markFailed(-1700000005000);
    EXPECT_EQ(store->pendingMessages().first().status(), "error");
    const std::size_t before = box().length();
    // Neither id is in the box: -1 would be a local key and 99 an integer key. Marking may change
    // a record but never create one, hence the unchanged length.
    store->markFailed(-1);
    store->markFailed(99);
    EXPECT_EQ(box().length(), before);
    EXPECT_FALSE(box().containsKey("local:-1")) << "marking an unknown id stores nothing";

    // The answer still says "pending", but a message the server has numbered is stored as "sent".
    // Its record appears under the integer key 42 and the string key of the local copy goes.
    store->replaceLocalId(-1700000000000, message(R"({"id": 42, "sender_id": 1, "receiver_id": 5,
        "status": "pending", "reactions": {"3": "🔥"}})"));
    EXPECT_FALSE(box().containsKey("local:-1700000000000"));
    const ValueMap replaced = box().get(42).as<ValueMap>();
    EXPECT_EQ(replaced.find("status")->as<std::string>(), "sent");
    EXPECT_EQ(replaced.find("reactions")->as<std::string>(), R"({"3":"🔥"})");

    // Deletion has to pick the right kind of key by itself: the first id lives under a string key,
    // the second under an integer key.
    store->deleteMessage(-1700000005000);
    store->deleteMessage(11);
    EXPECT_EQ(idsOf(store->loadConversation(5, std::nullopt)), (QList<qint64> { 12, 42 }));
    EXPECT_TRUE(store->pendingMessages().isEmpty());
}

// fromBackup() cleans a record that may come from another device. A kept post is dropped, and a
// local copy whose file address is not a full web address loses both the file and its place in the
// queue, because sending it would read a path on this device.
TEST_F(MessageStoreTest, ABackupsRecordKeepsNoPostOfItsBoxAndSendsNoFileOfItsDevice)
{
    struct Case
    {
        const char *json;
        bool pending; // still a copy the offline queue sends
        // False for -6 as well, which has no file at all: looking up a missing key gives
        // Undefined, just as a removed one does.
        bool keepsFile;
    };
    // The cases cover a file URL, a Unix path, a Windows path, a relative server path, and a web
    // address whose scheme is in capitals, which must still be recognised.
    const Case cases[] = {
        { R"({"id": -1, "file_url": "file:///etc/hostname", "status": "error"})", false, false },
        { R"({"id": -2, "file_url": "/home/anna/Holiday Anna/beach.png", "status": "pending"})", false,
            false },
        { R"({"id": -3, "file_url": "C:\\Users\\anna\\beach.png", "status": "error"})", false, false },
        { R"({"id": -4, "file_url": "/uploads/beach.png", "status": "error"})", false, false },
        { R"({"id": -5, "file_url": "HTTPS://example.org/api/uploads/beach.png", "status": "error"})", true,
            true },
        { R"({"id": -6, "text": "posted, no answer", "status": "error",
              "posted_body": {"receiver_id": 66, "message_text": "in clear"}, "posted_after_id": 40})",
            true, false },
        // A server's record is never sent; its address may be relative.
        { R"({"id": 7, "file_url": "/uploads/beach.png", "status": "sent", "posted_body": {}})", false,
            true },
    };
    LogCapture log;
    for (const Case &c : cases) {
        QJsonObject fields = parse(c.json);
        fields.insert("sender_id", 1);
        fields.insert("receiver_id", 5);
        // Each record starts with the own-copy mark, server record included, so its absence
        // afterwards can only be the work of fromBackup().
        fields.insert(ChatMessage::kOwnCopyKey, true);
        const ChatMessage imported = MessageStoreService::fromBackup(ChatMessage(fields));
        // Put into the box directly instead of through saveOwnCopy(), so that pendingMessages()
        // judges the mark exactly as the import left it.
        box().put(ChatMessage::boxKey(*imported.id()), imported.toBoxRecord());
        const QJsonObject &record = imported.json();
        SCOPED_TRACE(c.json);
        EXPECT_FALSE(record.contains(ChatMessage::kPostedBodyKey));
        EXPECT_FALSE(record.contains(ChatMessage::kPostedAfterKey));
        EXPECT_EQ(record.value("file_url"), c.keepsFile ? fields.value("file_url") : QJsonValue::Undefined);
        if (imported.isLocal()) {
            EXPECT_EQ(record.contains(ChatMessage::kOwnCopyKey), c.pending);
            // Imported local copies all end as "error", even -2, which came in as "pending".
            EXPECT_EQ(imported.status(), "error");
        }
    }
    EXPECT_EQ(idsOf(store->pendingMessages()), (QList<qint64> { -6, -5 }));
    EXPECT_TRUE(log.contains("MessageStoreService: message -2 of the backup has its file on the device"));
    // The log may name the message id but no part of the path, since folder and file names tell
    // about the user.
    for (const QString &line : log.lines()) {
        for (const char *part : { "hostname", "Holiday", "Users", "uploads" })
            EXPECT_FALSE(line.contains(part)) << line.toStdString();
    }
}

// The id of the answer has to be checked before the local copy is removed; in the other order a
// bad answer would lose the message.
TEST_F(MessageStoreTest, AServerAnswerWithoutAUsableIdLeavesTheLocalCopy)
{
    store->saveOwnCopy(message(R"({"id": -5, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
    LogCapture log;
    store->replaceLocalId(-5, message(R"({"text": "no id"})"));
    // 99999999999 is above 4294967295, the greatest integer key, so no record can be stored under
    // it.
    store->replaceLocalId(-5, message(R"({"id": 99999999999})"));
    EXPECT_TRUE(box().containsKey("local:-5"));
    EXPECT_EQ(idsOf(store->pendingMessages()), (QList<qint64> { -5 }));
    EXPECT_TRUE(log.contains("MessageStoreService: Error replacing message ID in Qelt:"));

    store->save(message(R"({"text": "no id either"})"));
    EXPECT_TRUE(log.contains("MessageStoreService: Error saving to Qelt:"));
    EXPECT_EQ(box().length(), std::size_t(1));
}

TEST_F(MessageStoreTest, RecordsSurviveAReopenOfTheBox)
{
    const QJsonObject record = parse(R"({"id": 7, "sender_id": 1, "receiver_id": 5, "group_id": null,
        "topic_id": null, "text": "Сохранено", "rich_text": "[{\"insert\":\"Сохранено\\n\"}]", "file_url": "",
        "message_type": "text", "time": "2025-01-02T03:04:05Z", "status": "delivered", "is_read": 1,
        "is_pinned": 0, "is_one_time": 0, "is_edited": 1, "reply_to_id": null, "expire_in": 0,
        "reactions": {"5": "❤"}, "sender_avatar": "/uploads/a.png"})");
    store->save(ChatMessage(record));
    store->saveOwnCopy(message(R"({"id": -3, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
    reopen();

    const QList<ChatMessage> loaded = store->loadConversation(5, std::nullopt);
    ASSERT_EQ(idsOf(loaded), (QList<qint64> { -3, 7 }));
    // The whole object is compared. The record names its own status because save() would otherwise
    // add "sent" and the two would differ.
    EXPECT_EQ(loaded[1].json(), record);
    EXPECT_EQ(idsOf(store->pendingMessages()), (QList<qint64> { -3 }));
}

// Each query runs first on the records as written and then on a freshly opened box, where a
// record's value is built on demand. Both runs must agree, and the second must build only the
// records it returns.
TEST_F(MessageStoreTest, AfterAReopenTheFiltersPickTheSameRecordsAndBuildOnlyThose)
{
    store->save(message(R"({"id": 30, "sender_id": 5, "receiver_id": 1, "text": "a"})"));
    store->save(message(R"({"id": 10, "sender_id": 1, "receiver_id": 5, "group_id": null})"));
    store->save(message(R"({"id": 20, "sender_id": 5, "receiver_id": 0, "group_id": 9})"));
    // Ids written as 9.0, as 5.0 or as the string "5" must match 9 and 5 in both runs, whichever
    // way the filter reads them.
    store->save(message(R"({"id": 25, "sender_id": 7, "group_id": 9.0, "topic_id": 3})"));
    store->save(message(R"({"id": 40, "sender_id": 1, "receiver_id": 6})"));
    store->save(message(R"({"id": 50, "sender_id": "5", "receiver_id": 1})"));
    store->save(message(R"({"id": 60, "sender_id": 5.0, "receiver_id": 1, "status": "error"})"));
    store->saveOwnCopy(message(R"({"id": -2, "sender_id": 1, "receiver_id": 5, "status": "pending"})"));
    store->saveOwnCopy(message(R"({"id": -3, "sender_id": 1, "receiver_id": 6, "status": "error"})"));
    store->saveOwnCopy(message(R"({"id": -4, "sender_id": 1, "receiver_id": 5, "status": "sent"})"));
    // A value that is no map at all sits among the records; the queries have to pass over it in
    // both runs.
    box().put(Key(70), Value("not a record"));

    struct Query
    {
        const char *name;
        std::function<QList<ChatMessage>()> run;
    };
    const std::vector<Query> queries {
        { "the chat with 5", [&] { return store->loadConversation(5, std::nullopt); } },
        { "the chat with 6", [&] { return store->loadConversation(6, std::nullopt); } },
        { "group 9", [&] { return store->loadConversation(0, 9); } },
        { "nobody's chat", [&] { return store->loadConversation(8, std::nullopt); } },
        { "pending copies", [&] { return store->pendingMessages(); } },
    };
    std::vector<QList<ChatMessage>> asWritten;
    for (const Query &query : queries)
        asWritten.push_back(query.run());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].name);
        // A fresh box for each query: records built by the query before would otherwise be counted
        // for this one.
        reopen();
        const QList<ChatMessage> read = queries[i].run();
        EXPECT_EQ(idsOf(read), idsOf(asWritten[i]));
        for (qsizetype m = 0; m < read.size(); ++m)
            EXPECT_EQ(read[m].json(), asWritten[i][m].json());
        const EagerBox::Values values = box().values();
        qsizetype built = 0;
        // The iterator is asked whether the value is built and is not dereferenced, so that
        // counting does not itself read the values.
        for (auto record = values.begin(); record != values.end(); ++record)
            built += record.valueBuilt() ? 1 : 0;
        EXPECT_EQ(built, read.size()) << "only the records kept are built";
    }
    // Copy -4 is "sent" and record 60 is "error"; both belong to the chat, but neither is in the
    // pending list below, which wants a local copy that is still unsent.
    EXPECT_EQ(idsOf(asWritten[0]), (QList<qint64> { -4, -2, 10, 30, 50, 60 }));
    EXPECT_EQ(idsOf(asWritten[2]), (QList<qint64> { 20, 25 }));
    EXPECT_EQ(idsOf(asWritten[4]), (QList<qint64> { -3, -2 }));
}

TEST_F(MessageStoreTest, WithoutTheBoxEveryOperationLogsAndGivesNothing)
{
    store->save(message(R"({"id": 1, "sender_id": 5})"));
    // From here on the engine has no such box. Each operation has to catch that, log its own line
    // and return an empty result instead of letting the failure reach the caller.
    engine->deleteBoxFiles("messages");
    LogCapture log;
    store->save(message(R"({"id": 2, "sender_id": 5})"));
    store->markFailed(1);
    store->replaceLocalId(-1, message(R"({"id": 3})"));
    store->deleteMessage(1);
    EXPECT_TRUE(store->pendingMessages().isEmpty());
    EXPECT_TRUE(store->loadConversation(5, std::nullopt).isEmpty());
    for (const char *line :
        { "Error saving to Qelt", "Error updating status in Qelt", "Error replacing message ID in Qelt",
            "Error deleting from Qelt", "Error getting pending messages", "Error reading from Qelt" })
        EXPECT_TRUE(log.contains(QString("MessageStoreService: ") + line)) << line;
    EXPECT_TRUE(log.contains("Box not found"));
}

// Fields may come as numbers, booleans or text: "15" reads as 15, the string "0" as false,
// reactions as JSON text or object. A missing flag is false, a null group is none, and a missing
// type is "text".
TEST(ChatMessage, ReadsFlagsAndIdsLeniently)
{
    const ChatMessage m = message(R"({"id": "15", "is_read": true, "is_pinned": 1, "is_edited": "0",
        "reactions": "{\"1\":\"👍\"}", "group_id": null})");
    EXPECT_EQ(m.id(), 15);
    EXPECT_TRUE(m.isRead());
    EXPECT_TRUE(m.isPinned());
    EXPECT_FALSE(m.isEdited());
    EXPECT_FALSE(m.isOneTime());
    EXPECT_EQ(m.groupId(), std::nullopt);
    EXPECT_EQ(m.messageType(), "text");
    EXPECT_EQ(m.reactions().value("1").toString(), "👍");
    EXPECT_TRUE(message(R"({"id": -4})").isLocal());
    EXPECT_EQ(ChatMessage::boxKey(-4).stringValue(), "local:-4");
    // 4294967295 is 2^32 - 1 and the last id that fits an integer key; one more throws instead of
    // wrapping round to another record's key.
    EXPECT_EQ(ChatMessage::boxKey(4294967295LL).intValue(), 4294967295LL);
    EXPECT_THROW(ChatMessage::boxKey(4294967296LL), std::invalid_argument);
}

} // namespace
