// The conversation's REST calls against the local test server.
#include "conversation/conversation_fixture.h"

#include "server/test_groups.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using ConversationApiTest = ConversationTest;

// Searches from the newest request back, so requests to other paths made later do not matter.
// Without a match, or when the body is no JSON object, the result is an empty object, whose values
// are all undefined.
QJsonObject lastBody(const TestServer &server, const QString &path)
{
    const QList<TestServer::RecordedRequest> requests = server.requests();
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        if (requests.at(i).path == path)
            return QJsonDocument::fromJson(requests.at(i).body).object();
    }
    return {};
}

// Takes the last request whatever its path, so it must be read straight after the call under test.
// At least one request must have been recorded, since last() needs a list that is not empty.
QUrlQuery lastQuery(const TestServer &server)
{
    return server.requests().last().query;
}

TEST_F(ConversationApiTest, EverySendCarriesTheFixedFontAndNoParent)
{
    SendMessageRequest request;
    request.text = QStringLiteral("привет");
    request.receiverId = bob->id();
    runTask(alice->api().sendMessage(request));
    const QJsonObject body = lastBody(server, QStringLiteral("/send_message"));
    EXPECT_EQ(body.value("font_size"), QJsonValue(16));
    EXPECT_EQ(body.value("font_family").toString(), QStringLiteral("Default"));
    // An absent key gives an undefined value, for which isNull() is false. The null checks
    // therefore also prove that the keys are sent, not left out.
    EXPECT_TRUE(body.contains("parent_message_id") && body.value("parent_message_id").isNull());
    EXPECT_TRUE(body.value("group_id").isNull());
    EXPECT_TRUE(body.value("scheduled_at").isNull());
    EXPECT_EQ(body.value("file_url").toString(), QString());
    EXPECT_EQ(body.value("message_type").toString(), QStringLiteral("text"));
}

// Covers both sides of a history call: which query items go out, and how the file addresses in the
// answer are rewritten.
TEST_F(ConversationApiTest, HistoryPagesAskOnlyForWhatIsGivenAndNormaliseFileAddresses)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("без файла"), { { "file_url", QJsonValue::Null } });
    putMessage(bob->id(), alice->id(), QStringLiteral("с файлом"), { { "file_url", "/uploads/a.png" } });
    const QJsonArray page = runTask(alice->api().getMessages(bob->id()));
    EXPECT_TRUE(lastQuery(server).isEmpty());
    ASSERT_EQ(page.size(), 2);
    // Compared as a JSON value, because toString() would give an empty string for null too and
    // hide that null has been turned into a string.
    EXPECT_EQ(page.at(0).toObject().value("file_url"), QJsonValue(QString()));
    EXPECT_EQ(
        page.at(1).toObject().value("file_url").toString(), alice->api().baseAddress() + "/uploads/a.png");

    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"));
    runTask(alice->api().getGroupMessages(group));
    EXPECT_TRUE(lastQuery(server).isEmpty());
    // Two different numbers show which argument becomes which item: 5 is last_id and 3 is
    // topic_id. They are looked up by name, so their order in the query does not matter; with a
    // single item below, the whole query can be compared.
    runTask(alice->api().getGroupMessages(group, 5, 3));
    EXPECT_EQ(lastQuery(server).queryItemValue("last_id"), QStringLiteral("5"));
    EXPECT_EQ(lastQuery(server).queryItemValue("topic_id"), QStringLiteral("3"));
    runTask(alice->api().getMessages(bob->id(), 9));
    EXPECT_EQ(lastQuery(server).toString(), QStringLiteral("last_id=9"));
}

// Every call meets the same 500 answer, so the differences come from the client alone: some raise
// ApiError, some return an empty list, some finish normally. The fetch and get forms of a history
// differ in just this way, so swapping one for the other changes what a caller learns about a
// failure.
TEST_F(ConversationApiTest, EachCallFailsItsOwnWay)
{
    // Every path of one, two or three segments.
    for (const char *any : { "/<a>", "/<a>/<b>", "/<a>/<b>/<c>" })
        server.answerWithJson(QLatin1String(any), 500, QJsonObject { { "error", "down" } });
    ApiClient &api = alice->api();
    // Raised.
    EXPECT_THROW(runTask(api.sendMessage(SendMessageRequest {})), ApiError);
    EXPECT_THROW(runTask(api.fetchMessages(2)), ApiError);
    EXPECT_THROW(runTask(api.fetchGroupMessages(2)), ApiError);
    EXPECT_THROW(runTask(api.getPeerProfile(2)), ApiError);
    EXPECT_THROW(runTask(api.editMessage(1, QStringLiteral("x"), std::nullopt)), ApiError);
    EXPECT_THROW(runTask(api.deleteMessage(1)), ApiError);
    EXPECT_THROW(runTask(api.reactToMessage(QStringLiteral("👍"), 1)), ApiError);
    EXPECT_THROW(runTask(api.createTopic(1, QStringLiteral("t"))), ApiError);
    EXPECT_THROW(runTask(api.clearHistory(2)), ApiError);
    // Empty.
    EXPECT_TRUE(runTask(api.getMessages(2)).isEmpty());
    EXPECT_TRUE(runTask(api.getGroupMessages(2)).isEmpty());
    EXPECT_TRUE(runTask(api.getTopics(2)).isEmpty());
    // Logged, or quietly ignored.
    LogCapture log;
    EXPECT_NO_THROW(runTask(api.markRead(2)));
    EXPECT_NO_THROW(runTask(api.pinMessage(1, true)));
    EXPECT_NO_THROW(runTask(api.deleteTopic(1, 2)));
    // Only the fixed start of each line is checked, since the rest depends on the error.
    EXPECT_TRUE(log.contains(QStringLiteral("ApiClient: Read messages error: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ApiClient: Pin error: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ApiClient: Ошибка удаления топика: ")));
    // Counted after the three logged calls. The two calls that follow must leave the number
    // unchanged, which proves they add no line of any wording.
    const qsizetype lines = log.lines().size();
    EXPECT_NO_THROW(runTask(api.markGroupRead(2)));
    EXPECT_NO_THROW(runTask(api.markViewed(1)));
    EXPECT_EQ(log.lines().size(), lines);

    // A history answer that is no list is a failure too.
    server.clearControls();
    // The status is 200, so the failure comes from the shape of the body alone: an object where a
    // list is expected. fetchMessages() raises for it and getMessages() returns an empty list, as
    // with the 500 answer.
    server.answerWithJson(QStringLiteral("/get_messages/<id>"), 200, QJsonObject { { "messages", 1 } });
    EXPECT_THROW(runTask(api.fetchMessages(2)), ApiError);
    EXPECT_TRUE(runTask(api.getMessages(2)).isEmpty());
}

// The two clients take turns, so each step is seen by the other through the server: alice creates,
// bob lists and writes, alice reads and deletes, bob lists again.
TEST_F(ConversationApiTest, TopicsAreMadeListedAndDeletedWithTheirMessages)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    runTask(alice->api().createTopic(group, QStringLiteral("Важное")));
    const QJsonArray topics = runTask(bob->api().getTopics(group));
    ASSERT_EQ(topics.size(), 1);
    EXPECT_EQ(topics.first().toObject().value("title").toString(), QStringLiteral("Важное"));
    // The id comes from the list, as the result of createTopic() is not used; the size check above
    // must stop the test before first() is called on an empty list.
    const qint64 topic = topics.first().toObject().value("id").toInteger();

    SendMessageRequest inTopic;
    inTopic.text = QStringLiteral("по теме");
    inTopic.groupId = group;
    inTopic.topicId = topic;
    runTask(bob->api().sendMessage(inTopic));
    EXPECT_EQ(runTask(alice->api().getGroupMessages(group, std::nullopt, topic)).size(), 1);

    runTask(alice->api().deleteTopic(group, topic));
    EXPECT_TRUE(runTask(bob->api().getTopics(group)).isEmpty());
    // Asked without a topic, so an empty answer means the message itself is gone, not just
    // filtered out with its topic.
    EXPECT_TRUE(runTask(alice->api().getGroupMessages(group)).isEmpty());

    // Both changes reach the group's audit log with the topic's title.
    QList<std::pair<QString, QString>> logged;
    // Only types ending in "_topic" are collected, so other entries in the log cannot disturb the
    // comparison. The order counts: creation first, then deletion, which must still carry the
    // title of the topic it removed.
    for (const QJsonValue &entry : TestGroups::of(server).find(group)->auditLog) {
        const QString type = entry.toObject().value("action_type").toString();
        if (type.endsWith(QLatin1String("_topic")))
            logged.append({ type, entry.toObject().value("target_name").toString() });
    }
    const QList<std::pair<QString, QString>> expected {
        { QStringLiteral("create_topic"), QStringLiteral("Важное") },
        { QStringLiteral("delete_topic"), QStringLiteral("Важное") },
    };
    EXPECT_EQ(logged, expected);
}

// Calls the API directly instead of ChatProvider's clearHistory(), so alice's open chat is not
// told by its own action either. Both chats must be open, with messages from each side, before the
// history is cleared.
TEST_F(ConversationApiTest, ClearingAChatEmptiesBothOpenChatsButNotTheirBoxes)
{
    putMessage(alice->id(), bob->id(), QStringLiteral("раз"));
    putMessage(bob->id(), alice->id(), QStringLiteral("два"));
    auto a = openChat(*alice, bob->id());
    auto b = openChat(*bob, alice->id());
    ASSERT_EQ(a->messageList().size(), 2);
    runTask(alice->api().clearHistory(bob->id()));
    // The lists empty some time after the call returns, so the test waits for both instead of
    // checking at once.
    ASSERT_TRUE(waitFor([&] { return a->messageList().isEmpty() && b->messageList().isEmpty(); }));
    // Bob's stored copies outlive the clearing: two messages remain in his box while his open list
    // is empty.
    EXPECT_EQ(bob->messages().loadConversation(alice->id(), std::nullopt).size(), 2);
    // The server's state shows again with the next refresh.
    runTask(b->refreshMessages());
    EXPECT_TRUE(b->messageList().isEmpty());
}

} // namespace
