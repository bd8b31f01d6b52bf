// The calls the home list makes, against the local test server.
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "support/log_capture.h"
#include "support/test_client.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Alice makes the calls. Bob is the other account, there to be listed, to own a channel and to
// have a story.
class HomeApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false);
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"), false);
    }

    // Relative media paths are resolved below /api and not at the bare origin: "/uploads/b.png"
    // becomes the origin followed by "/api/uploads/b.png".
    QString apiBase() const { return server.origin().toString() + QStringLiteral("/api"); }

    TestServer server;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
};

// Reads one field from every item as text, so numbers can be compared too. An item that is no
// object, or lacks the key, gives an empty string and keeps its place, so the result has as many
// entries as the list.
QStringList texts(const QJsonArray &list, const char *key)
{
    QStringList out;
    for (const QJsonValue &item : list)
        out.append(item.toObject().value(QLatin1String(key)).toVariant().toString());
    return out;
}

// The server has two accounts and the list has one: alice does not appear in her own list.
TEST_F(HomeApiTest, UsersComeInTheServersOrderWithAvatarsMadeAbsolute)
{
    server.accounts().find(bob->id())->profile.insert(
        QStringLiteral("avatar_url"), QStringLiteral("/uploads/b.png"));
    const QJsonArray users = runTask(alice->api().getUsers());
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.at(0).toObject().value(QLatin1String("id")).toInteger(), bob->id());
    EXPECT_EQ(users.at(0).toObject().value(QLatin1String("avatar_url")).toString(),
        apiBase() + QStringLiteral("/uploads/b.png"));
}

// These three calls swallow failures. An error status, an error object sent with status 200 and a
// body of the wrong type all come back as an empty list and never as an exception, unlike
// getFolders() below.
TEST_F(HomeApiTest, ListCallsGiveEmptyListsForEveryKindOfBadAnswer)
{
    struct Case
    {
        const char *path;
        int status;
        QJsonValue body;
    };
    // In the rows with mixed lists the first item is a good object. One item that is no object
    // discards the whole answer, so the result is empty and not a list of one.
    const QList<Case> cases {
        { "/users", 500, QJsonObject { { QStringLiteral("error"), QStringLiteral("boom") } } },
        { "/users", 200, QJsonObject { { QStringLiteral("error"), QStringLiteral("no") } } },
        { "/users", 200, QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } }, 5 } },
        { "/groups/my", 200, QJsonObject { { QStringLiteral("error"), QStringLiteral("no") } } },
        { "/groups/my", 200,
            QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } }, QStringLiteral("x") } },
        { "/groups/my", 503, QJsonObject {} },
        { "/stories/feed", 404, QJsonObject {} },
        { "/stories/feed", 200, QStringLiteral("nothing") },
    };
    // The capture has to exist before the first call, since the check after the loop is that none
    // of the calls logged a line.
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        server.answerWithJson(QString::fromLatin1(c.path), c.status, c.body, 1);
        QJsonArray list;
        // The paths are C strings, so they are compared by content; == would compare pointers.
        if (qstrcmp(c.path, "/users") == 0)
            list = runTask(alice->api().getUsers());
        else if (qstrcmp(c.path, "/groups/my") == 0)
            list = runTask(alice->api().getMyGroups());
        else
            list = runTask(alice->api().getStoriesFeed());
        EXPECT_TRUE(list.isEmpty());
    }
    // Callers cannot tell these failures from empty lists, and nothing is logged.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Covers both sides of membership. Alice created the team and is its creator; she was added to
// bob's channel and is a member there.
TEST_F(HomeApiTest, GroupsCarryTheirFieldsAndANormalisedAvatarEvenWhenTheServerSentNone)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 plain = groups.create(alice->id(), QStringLiteral("Team"), { bob->id() });
    const qint64 channel = groups.create(bob->id(), QStringLiteral("News"), { alice->id() });
    // A null avatar stands for a group without a picture. The call has to turn it into an empty
    // string and must not put the base address in front of nothing.
    groups.setFields(channel,
        QJsonObject {
            { QStringLiteral("is_channel"), 1 }, { QStringLiteral("avatar_url"), QJsonValue::Null } });
    groups.setFields(
        plain, QJsonObject { { QStringLiteral("avatar_url"), QStringLiteral("/uploads/t.png") } });

    const QJsonArray list = runTask(alice->api().getMyGroups());
    // The team was created first and is expected first, which the two lookups by position below
    // depend on.
    ASSERT_EQ(list.size(), 2);
    const QJsonObject team = list.at(0).toObject();
    const QJsonObject news = list.at(1).toObject();
    EXPECT_EQ(team.value(QLatin1String("role")).toString(), QStringLiteral("creator"));
    EXPECT_EQ(
        team.value(QLatin1String("avatar_url")).toString(), apiBase() + QStringLiteral("/uploads/t.png"));
    EXPECT_EQ(news.value(QLatin1String("avatar_url")).toString(), QString());
    EXPECT_EQ(news.value(QLatin1String("is_channel")).toInt(), 1);
    EXPECT_EQ(news.value(QLatin1String("role")).toString(), QStringLiteral("member"));
}

// A lookup that fails gives an empty optional and does not throw, so a caller cannot tell an
// unknown handle from a broken answer except through the log.
TEST_F(HomeApiTest, AGroupLookUpByHandleThatFailsIsLoggedAndGivesNone)
{
    LogCapture log;
    EXPECT_FALSE(runTask(alice->api().getGroupByHandle(QStringLiteral("nobody"))).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка получения группы по handle:")));

    // A JSON null sent with status 200 counts as no group. Just the empty result is checked here,
    // not the log.
    server.answerWithJson(QStringLiteral("/groups/by_handle/<h>"), 200, QJsonValue(QJsonValue::Null), 1);
    EXPECT_FALSE(runTask(alice->api().getGroupByHandle(QStringLiteral("empty"))).has_value());
    server.answerWithJson(QStringLiteral("/groups/by_handle/<h>"), 200, QJsonArray { 1 }, 1);
    // Earlier failures have already logged lines, so the count is taken just before the call.
    // Growth beyond it can then be put down to the answer that was a list.
    const int before = int(log.lines().size());
    EXPECT_FALSE(runTask(alice->api().getGroupByHandle(QStringLiteral("list"))).has_value());
    EXPECT_GT(log.lines().size(), before);

    // A good object without avatar_url still yields a group, and its avatar reads as an empty
    // string.
    server.answerWithJson(QStringLiteral("/groups/by_handle/<h>"), 200,
        QJsonObject { { QStringLiteral("id"), 4 }, { QStringLiteral("name"), QStringLiteral("G") } }, 1);
    const std::optional<QJsonObject> group = runTask(alice->api().getGroupByHandle(QStringLiteral("g_1")));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->value(QLatin1String("avatar_url")).toString(), QString());
}

// getFolders() is stricter than the other list calls: an error status or a bad item throws
// ApiError, so callers need to handle it. A 200 answer that is no list is still taken as having no
// folders.
TEST_F(HomeApiTest, FoldersFailOnAnErrorOrAnItemThatIsNoObjectButNotOnAnAnswerThatIsNoList)
{
    TestFolders::of(server).set(alice->id(),
            QJsonArray { QJsonObject {
                { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Work") } } });
    EXPECT_EQ(texts(runTask(alice->api().getFolders()), "name"), QStringList { QStringLiteral("Work") });

    server.answerWithJson(QStringLiteral("/folders"), 200, QJsonObject {}, 1);
    EXPECT_TRUE(runTask(alice->api().getFolders()).isEmpty());

    // The same mix of a good object and a number that getUsers() turns into an empty list throws
    // here.
    server.answerWithJson(QStringLiteral("/folders"), 200, QJsonArray { QJsonObject {}, 3 }, 1);
    EXPECT_THROW(runTask(alice->api().getFolders()), ApiError);

    server.answerWithJson(QStringLiteral("/folders"), 500, QJsonObject {}, 1);
    EXPECT_THROW(runTask(alice->api().getFolders()), ApiError);
}

// The rewriting has to reach two levels: the avatar of each entry in the feed and the media_url of
// every item nested inside it. The item that already has a full address must stay unchanged, while
// the relative one gets the base in front.
TEST_F(HomeApiTest, TheStoriesFeedNormalisesAvatarsAndEveryItemsMedia)
{
    const QJsonArray feed { QJsonObject {
        { QStringLiteral("user_id"), bob->id() },
        { QStringLiteral("avatar_url"), QStringLiteral("/uploads/a.png") },
        { QStringLiteral("items"),
            QJsonArray { QJsonObject { { QStringLiteral("media_url"), QStringLiteral("/uploads/s1.jpg") } },
                QJsonObject {
                    { QStringLiteral("media_url"), QStringLiteral("https://cdn.example/s2.jpg") } } } },
    } };
    // The feed is put straight into alice's account data, from which the server answers her, so no
    // story has to be uploaded first.
    server.accounts().find(alice->id())->data.insert(QStringLiteral("stories_feed"), feed);
    const QJsonArray stories = runTask(alice->api().getStoriesFeed());
    ASSERT_EQ(stories.size(), 1);
    const QJsonObject group = stories.at(0).toObject();
    EXPECT_EQ(
        group.value(QLatin1String("avatar_url")).toString(), apiBase() + QStringLiteral("/uploads/a.png"));
    EXPECT_EQ(texts(group.value(QLatin1String("items")).toArray(), "media_url"),
        (QStringList {
            apiBase() + QStringLiteral("/uploads/s1.jpg"), QStringLiteral("https://cdn.example/s2.jpg") }));
}

} // namespace
