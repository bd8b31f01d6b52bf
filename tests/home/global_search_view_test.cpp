// The global search's state against the local test server: the query
// language and what reaches the server, the debounce on the fake clock, the
// two answers and their failures, overlapping searches, the picks written
// back into the query, and the recent searches in the preferences.
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "home/global_search_screen_view.h"
#include "platform/preferences.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_search.h"
#include "support/api_idle.h"
#include "support/fake_clock.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Filters = QList<QPair<QString, QString>>;

// Builds one result row as the server would send it. The id and username go in after `more`, so
// they win over keys of the same name there. The id is a raw JSON value, which lets a test pass a
// string, a fraction or null where a number is expected.
QJsonObject hit(const QJsonValue &id, const QString &name, const QJsonObject &more = {})
{
    QJsonObject item = more;
    item.insert(QStringLiteral("id"), id);
    item.insert(QStringLiteral("username"), name);
    return item;
}

// Each test gets its own server, one client named alice and one view built on her context. The
// client takes over the fake clock, so time for the debounce moves when a test calls advance(),
// while the requests still run against the server in real time.
class GlobalSearchViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        auto fake = std::make_unique<FakeClock>();
        // The plain pointer has to be taken before the move below, which leaves `fake` empty. From
        // then on it is valid for as long as alice lives.
        clock = fake.get();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false, std::move(fake));
        view = std::make_unique<GlobalSearchScreenView>(*alice->context, alice->id());
    }

    // The view was built on alice's context, so it is destroyed before her, and both go while the
    // server member still exists.
    void TearDown() override
    {
        view.reset();
        alice.reset();
    }

    // A one-to-one message from alice to `to`: it makes `to` one of her contacts.
    void writeTo(qint64 to)
    {
        TestMessages::of(server).add(QJsonObject { { QStringLiteral("sender_id"), alice->id() },
            { QStringLiteral("receiver_id"), to }, { QStringLiteral("text"), QStringLiteral("hi") } });
    }

    // Runs a search to its end.
    void search(const QString &text)
    {
        // Calls runSearch directly, so no debounce is involved and the clock need not move. A
        // failing ASSERT here leaves this helper but not the calling test, which carries on to its
        // own checks.
        runTask(view->runSearch(text));
        ASSERT_FALSE(view->isLoading());
    }

    // Gives the search texts the server logged for one route, so a test can compare the whole list
    // and catch a surplus request as well as a wrong text. The cast is there because the log is
    // looked up through a non-const server, while this helper is const.
    QStringList asked(const char *route) const
    {
        return TestSearchLog::of(const_cast<TestServer &>(server)).texts(QLatin1String(route));
    }

    // A missing key gives a list with one marker entry, not an empty list. A test that waits for
    // stored() to be empty therefore passes when an empty list was really written, and not when
    // the key is absent.
    QStringList stored() const
    {
        return alice->context->preferences()
            .getStringList(QString(GlobalSearchScreenView::kRecentsKey))
            .value_or(QStringList { QStringLiteral("<absent>") });
    }

    // Going through QVariant turns the number 5 and the string "5" into the same text, so these
    // comparisons check order and identity but not the JSON type of an id.
    static QStringList ids(const QList<QJsonObject> &items)
    {
        QStringList out;
        for (const QJsonObject &item : items)
            out.append(item.value(QLatin1String("id")).toVariant().toString());
        return out;
    }

    TestServer server;
    FakeClock *clock = nullptr;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<GlobalSearchScreenView> view;
};

// For each query this checks the parsed state and then the text both routes received. The filters
// stay on the client: they appear in filters() and the getters, and are cut out of what is sent.
TEST_F(GlobalSearchViewTest, TheQueryLanguageReadsItsTokensAndOnlyTheFreeTextIsSent)
{
    struct Case
    {
        const char *query;
        const char *text;
        Filters filters;
        std::optional<QString> from, type, date;
        const char *sent; // nullptr: nothing is sent
    };
    // The rows fix the parser's edges. Runs of spaces in the free text collapse to one. Of two
    // from: tokens the first one counts, yet both leave the text. Keys are case sensitive, and a
    // key without a value stays as text. A key is found even inside a word, so "xfrom:bob" leaves
    // "x". Spaces may stand between the colon and the value. The filters come out as from, in,
    // type, date whatever order was typed, and a query with filters but no text sends "a".
    const Case cases[] = {
        { "from:bob type:image hello   world", "hello world",
            { { "from", "bob" }, { "type", "image" } }, "bob", "image", {}, "hello world" },
        { "type:image", "", { { "type", "image" } }, {}, "image", {}, "a" },
        { "from:ann from:bob x", "x", { { "from", "ann" } }, "ann", {}, {}, "x" },
        { "in:work hello", "hello", { { "in", "work" } }, {}, {}, {}, "hello" },
        { "FROM:bob", "FROM:bob", {}, {}, {}, {}, "FROM:bob" },
        { "from:", "from:", {}, {}, {}, {}, "from:" },
        { "xfrom:bob", "x", { { "from", "bob" } }, "bob", {}, {}, "x" },
        { "from:   bob date:week", "", { { "from", "bob" }, { "date", "week" } }, "bob", {}, "week", "a" },
        { "date:year in:home type:pdf", "", { { "in", "home" }, { "type", "pdf" }, { "date", "year" } }, {}, "pdf",
            "year", "a" },
        { " \t  ", "", {}, {}, {}, {}, nullptr },
    };
    for (const Case &c : cases) {
        const QString query = QString::fromUtf8(c.query);
        SCOPED_TRACE(query.toStdString());
        // The log is emptied for each row, so the exact list comparisons below see one search and
        // not the sum of those before it.
        TestSearchLog::of(server).clear();
        search(query);
        EXPECT_EQ(view->searchText(), QString::fromUtf8(c.text));
        EXPECT_EQ(view->filters(), c.filters);
        EXPECT_EQ(view->fromFilter(), c.from);
        EXPECT_EQ(view->typeFilter(), c.type);
        EXPECT_EQ(view->dateFilter(), c.date);
        if (c.sent) {
            EXPECT_EQ(asked("/search"), QStringList { QString::fromUtf8(c.sent) });
            EXPECT_EQ(asked("/search_global"), QStringList { QString::fromUtf8(c.sent) });
        } else {
            EXPECT_TRUE(TestSearchLog::of(server).entries().isEmpty());
        }
    }
}

// A first search fills both lists and selects a row, so that the blank query has something to
// clear. Without that, the empty lists and the index of -1 would also hold for a view that had
// done nothing.
TEST_F(GlobalSearchViewTest, ABlankQueryEmptiesTheListsAndSendsNothing)
{
    const auto bob = server.createUser(QStringLiteral("bob"));
    // The message makes bob a contact, which is why the same account turns up once in the contact
    // results and once in the global ones.
    writeTo(bob.id);
    search(QStringLiteral("bob"));
    ASSERT_EQ(view->contactResults().size(), 1);
    ASSERT_EQ(view->globalResults().size(), 1);
    view->handleKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    ASSERT_EQ(view->selectedIndex(), 0);
    // Taken before the blank search, so the later comparison shows that no further contact request
    // went out, however many the first search needed.
    const int sent = server.requestCount(QStringLiteral("/search/bob"));

    search(QStringLiteral("   "));
    EXPECT_TRUE(view->contactResults().isEmpty());
    EXPECT_TRUE(view->globalResults().isEmpty());
    EXPECT_TRUE(view->combined().isEmpty());
    EXPECT_EQ(view->selectedIndex(), -1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/search/bob")), sent);
    // Both entries belong to the search for bob, one for each route; the blank query adds none.
    EXPECT_EQ(TestSearchLog::of(server).entries().size(), 2);
}

// The second edit restarts the wait. It comes at 200 ms, so after another 299 ms the first edit is
// 499 ms old and still nothing has been sent; one more millisecond completes 300 ms since "ab" and
// the search starts.
TEST_F(GlobalSearchViewTest, EditsWithinThreeHundredMillisecondsMakeOneSearchForTheLastText)
{
    view->onQueryChanged(QStringLiteral("a"));
    clock->advance(200);
    view->onQueryChanged(QStringLiteral("ab"));
    clock->advance(299);
    EXPECT_TRUE(view->debouncePending());
    EXPECT_EQ(view->searchesSent(), 0);
    clock->advance(1);
    EXPECT_FALSE(view->debouncePending());
    // Advancing the clock fires the timer, but the answers arrive in real time. Waiting for the
    // global request to be logged as well as for loading to end keeps the test from passing on the
    // idle state.
    ASSERT_TRUE(waitUntil([&] { return !asked("/search_global").isEmpty() && !view->isLoading(); }));
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    // An exact one-element list also proves that the abandoned text "a" never reached the server.
    EXPECT_EQ(asked("/search"), QStringList { QStringLiteral("ab") });
    EXPECT_EQ(asked("/search_global"), QStringList { QStringLiteral("ab") });
    EXPECT_EQ(view->searchesSent(), 1);
}

// The same flag value can count for one category and not for another, so the rows mix booleans,
// the number 1 and a string.
TEST_F(GlobalSearchViewTest, CategoriesTestTheFlagsTheirOwnWay)
{
    struct Case
    {
        QJsonObject item;
        bool all, chats, groups, bots;
    };
    const QJsonValue one(1);
    // A group needs is_group to be the boolean true; the number 1 leaves the item among the chats.
    // A bot is accepted with true or with 1, but not with the string "true". Chats are what is
    // neither, so an item with is_bot true and is_group 1 is a bot alone. An is_channel of 1 does
    // not take a group out of the groups.
    const Case cases[] = {
        { {}, true, true, false, false },
        { { { "is_group", true } }, true, false, true, false },
        { { { "is_group", one } }, true, true, false, false },
        { { { "is_group", true }, { "is_channel", one } }, true, false, true, false },
        { { { "is_bot", one } }, true, false, false, true },
        { { { "is_bot", true }, { "is_group", one } }, true, false, false, true },
        { { { "is_bot", QStringLiteral("true") } }, true, true, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.item).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(GlobalSearchScreenView::matchesCategory(c.item, QStringLiteral("all")), c.all);
        EXPECT_EQ(GlobalSearchScreenView::matchesCategory(c.item, QStringLiteral("chats")), c.chats);
        EXPECT_EQ(GlobalSearchScreenView::matchesCategory(c.item, QStringLiteral("groups")), c.groups);
        EXPECT_EQ(GlobalSearchScreenView::matchesCategory(c.item, QStringLiteral("bots")), c.bots);
        // A category name that is not known filters nothing out.
        EXPECT_TRUE(GlobalSearchScreenView::matchesCategory(c.item, QStringLiteral("other")));
    }
}

// The two sections treat the same account differently: contact hits get avatar_url rewritten or
// filled in, while global hits keep what the server sent. Code that reads a global hit has to cope
// with a relative path or a missing key.
TEST_F(GlobalSearchViewTest, ContactHitsHaveTheirAvatarNormalisedAndGlobalHitsKeepItAbsent)
{
    const auto bob = server.createUser(QStringLiteral("bob"));
    const auto bobby = server.createUser(QStringLiteral("bobby"));
    server.accounts().find(bobby.id)->profile.insert(QStringLiteral("avatar_url"), QStringLiteral("/uploads/b.png"));
    writeTo(bob.id);
    writeTo(bobby.id);
    search(QStringLiteral("bob"));
    ASSERT_EQ(view->contactResults().size(), 2);
    const QJsonObject contact = view->contactResults().at(0).toObject();
    // Compares the JSON value itself and not its text, because a missing key would read as an
    // empty string too. Bob has no avatar, and the contact hit must still carry the key with an
    // empty string.
    EXPECT_EQ(contact.value(QLatin1String("avatar_url")), QJsonValue(QString()));
    EXPECT_EQ(view->contactResults().at(1).toObject().value(QLatin1String("avatar_url")).toString(),
        alice->api().normalizeMediaUrl(QStringLiteral("/uploads/b.png")));
    ASSERT_EQ(view->globalResults().size(), 2);
    EXPECT_FALSE(view->globalResults().at(0).toObject().contains(QLatin1String("avatar_url")));
    EXPECT_EQ(view->globalResults().at(1).toObject().value(QLatin1String("avatar_url")),
        QJsonValue(QStringLiteral("/uploads/b.png")));
}

// Bob is a contact and bobcat is not, so a full global answer has two hits and a contacts answer
// has one. That difference shows where the global section came from: when its own request fails or
// returns something that is not a list, the contacts route is asked a second time and its single
// hit is shown there. A failed contacts answer just leaves its section empty and does not touch
// the global one.
TEST_F(GlobalSearchViewTest, AFailedAnswerLeavesItsSectionToTheOtherOrToTheContactsSearch)
{
    const auto bob = server.createUser(QStringLiteral("bob"));
    server.createUser(QStringLiteral("bobcat"));
    writeTo(bob.id);
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        // contactRequests counts calls to the contacts route: 1 for the ordinary search, 2 when
        // the global section falls back on it. With both routes failing the second call is still
        // made, and brings nothing.
        int contacts, global, contactRequests;
    };
    const Case cases[] = {
        { "contacts fail", [&] { server.answerWith(QStringLiteral("/search/<q>"), 500, "{}"); }, 0, 2, 1 },
        { "global fails", [&] { server.answerWith(QStringLiteral("/search_global/<q>"), 502, "oops"); }, 1, 1, 2 },
        { "global is no list",
            [&] { server.answerWithJson(QStringLiteral("/search_global/<q>"), 200, QJsonObject { { "a", 1 } }); }, 1,
            1, 2 },
        { "both fail",
            [&] {
                server.answerWith(QStringLiteral("/search/<q>"), 500, "{}");
                server.answerWith(QStringLiteral("/search_global/<q>"), 500, "{}");
            },
            0, 0, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the failing answers of the previous row and its request count; otherwise the
        // failures would pile up and the expected counts of 1 and 2 would be wrong from the second
        // row on.
        server.clearControls();
        server.clearRequests();
        c.arrange();
        search(QStringLiteral("bob"));
        EXPECT_EQ(view->contactResults().size(), c.contacts);
        EXPECT_EQ(view->globalResults().size(), c.global);
        EXPECT_EQ(server.requestCount(QStringLiteral("/search/bob")), c.contactRequests);
    }
}

// Puts two searches in flight and lets the older one finish last. The newer one must end the
// loading state by itself, and the late answer must change neither the results nor that state.
TEST_F(GlobalSearchViewTest, AnOlderSearchAnsweredLastIsDroppedAndTheNewestDecides)
{
    server.createUser(QStringLiteral("zed"));
    server.createUser(QStringLiteral("bob"));
    server.hold(QStringLiteral("/search_global/<q>"));
    detach(view->runSearch(QStringLiteral("zed")), QStringLiteral("test: first"));
    // The first search has to be parked at the server before the second begins; otherwise the hold
    // might catch the wrong request, or none.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Lifts the hold for new requests, so bob's search can be answered. The request for zed stays
    // held until it is released below.
    server.clearControls();
    runTask(view->runSearch(QStringLiteral("bob")));
    ASSERT_FALSE(view->isLoading());
    ASSERT_EQ(view->globalResults().size(), 1);

    server.releaseHeld(0);
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    EXPECT_FALSE(view->isLoading());
    ASSERT_EQ(view->globalResults().size(), 1);
    // Both searches have exactly one global hit, so the size alone could not tell them apart; the
    // name does.
    EXPECT_EQ(view->globalResults().at(0).toObject().value(QLatin1String("username")), QJsonValue("bob"));
}

// A pick changes the filters and rewrites the query field: the free text first, then the filters
// as tokens.
TEST_F(GlobalSearchViewTest, PicksAreWrittenBackIntoTheQueryInTheirOrder)
{
    struct Step
    {
        std::function<void()> act;
        const char *field;
    };
    // Runs the typed query once and then applies the steps on top of each other, comparing the
    // field after each. A second step thus starts from the result of the first.
    const auto check = [&](const char *typed, const QList<Step> &steps) {
        SCOPED_TRACE(typed);
        search(QString::fromUtf8(typed));
        for (const Step &step : steps) {
            step.act();
            EXPECT_EQ(view->queryText(), QString::fromUtf8(step.field));
        }
        // Picks search again on their own, so those requests are left to finish before the next
        // query is typed.
        ASSERT_TRUE(waitForApiIdle(alice->api()));
    };
    check("alice", { { [&] { view->pickType(QStringLiteral("image")); }, "alice type:image" },
                       { [&] { view->pickDate(QStringLiteral("week")); }, "alice type:image date:week" } });
    // Picking the value that is already set takes the filter away again.
    check("hello", { { [&] { view->pickDate(QStringLiteral("week")); }, "hello date:week" },
                       { [&] { view->pickDate(QStringLiteral("week")); }, "hello" } });
    // The typed tokens move behind the text and keep their places, and the new from: goes to the
    // end, although a typed from: would be parsed to the front. Resetting drops in:work as well as
    // the filters that can be picked.
    check("in:work date:today hi", { { [&] { view->pickFrom(QStringLiteral("bob")); }, "hi in:work date:today from:bob" },
                                       { [&] { view->resetFilters(); }, "hi" } });
    EXPECT_TRUE(view->filters().isEmpty());
}

// The pick comes 100 ms into the wait, before the view has searched for "alice". It must take up
// the typed text at once, cancel the waiting search and start its own, or the text would be lost
// or searched twice.
TEST_F(GlobalSearchViewTest, APickWhileADebouncedSearchWaitsKeepsTheJustTypedText)
{
    view->onQueryChanged(QStringLiteral("alice"));
    clock->advance(100);
    view->pickType(QStringLiteral("image"));
    EXPECT_EQ(view->queryText(), QStringLiteral("alice type:image"));
    EXPECT_EQ(view->searchText(), QStringLiteral("alice"));
    EXPECT_FALSE(view->debouncePending());
    // Goes far beyond the 300 ms, so a timer that was still alive would fire and show up as a
    // second entry in the list below.
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    EXPECT_EQ(asked("/search"), QStringList { QStringLiteral("alice") });
    EXPECT_EQ(view->typeFilter(), QStringLiteral("image"));
}

// An entry is identified by its id together with its kind. Remembering it again moves it to the
// front and replaces the stored object, so the newer username is the one kept.
TEST_F(GlobalSearchViewTest, RememberingMovesAHitToTheFrontOnePerIdAndKindAtMostFifteen)
{
    view->rememberResult(hit(5, "five"));
    view->rememberResult(hit(6, "six"));
    view->rememberResult(hit(QStringLiteral("5"), "five again"));
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "5", "6" }));
    EXPECT_EQ(view->recentSearches().first().value(QLatin1String("username")), QJsonValue("five again"));
    // A group with id 5 is a different entry from the user with id 5, so both stay.
    view->rememberResult(hit(5, "group five", { { "is_group", true } }));
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "5", "5", "6" }));

    // The three entries so far, newest first, are group 5, user 5 and user 6. Thirteen more would
    // make sixteen, so user 6 drops off and user 5 is last. Adding id 200 then pushes out user 5,
    // which leaves the group at the end.
    for (int id = 100; id < 113; ++id)
        view->rememberResult(hit(id, QStringLiteral("u%1").arg(id)));
    ASSERT_EQ(view->recentSearches().size(), 15);
    EXPECT_EQ(ids(view->recentSearches()).last(), QStringLiteral("5"));
    view->rememberResult(hit(200, "sixteenth"));
    EXPECT_EQ(view->recentSearches().size(), 15);
    EXPECT_EQ(ids(view->recentSearches()).first(), QStringLiteral("200"));
    EXPECT_EQ(view->recentSearches().last().value(QLatin1String("is_group")), QJsonValue(true));
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 15; }));
    // Each recent is stored as its own JSON string, in the same order as in memory.
    EXPECT_EQ(json::parseObject(stored().first().toUtf8()), view->recentSearches().first());

    // A new visit reads them back as they were.
    GlobalSearchScreenView next(*alice->context, alice->id());
    runTask(next.loadRecentSearches());
    EXPECT_EQ(next.recentSearches(), view->recentSearches());
}

// One bad entry is broken JSON, the other is valid JSON but an array. Both are passed over without
// losing the entries around them.
TEST_F(GlobalSearchViewTest, ABadStoredEntryIsSkippedAndTheOthersLoadAndStay)
{
    alice->context->preferences().setStringList(QString(GlobalSearchScreenView::kRecentsKey),
        { QStringLiteral("{\"id\":1,\"username\":\"ann\"}"), QStringLiteral("{"), QStringLiteral("[1]"),
            QStringLiteral("{\"id\":2,\"username\":\"bob\"}") });
    runTask(view->loadRecentSearches());
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "1", "2" }));
    view->rememberResult(hit(3, "cat"));
    // Four strings were stored at first, so a size of three means the list was written anew: the
    // two good entries and the new one, with the bad ones gone for good.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 3; }));
    GlobalSearchScreenView next(*alice->context, alice->id());
    runTask(next.loadRecentSearches());
    EXPECT_EQ(ids(next.recentSearches()), (QStringList { "3", "1", "2" }));
}

// The recents are newest first, so in full they are 4, 3, 2, 1. The bots category shows 4 and 2,
// because the number 1 counts as a bot flag just as true does.
TEST_F(GlobalSearchViewTest, TheCategoryNarrowsTheRecentsAndARemovalTakesOnlyTheRowShown)
{
    view->rememberResult(hit(1, "ann"));
    view->rememberResult(hit(2, "helper", { { "is_bot", 1 } }));
    view->rememberResult(hit(3, "team", { { "is_group", true } }));
    view->rememberResult(hit(4, "news", { { "is_bot", true } }));
    view->setCategory(QStringLiteral("bots"));
    EXPECT_EQ(ids(view->visibleRecents()), (QStringList { "4", "2" }));
    // The index counts the rows shown, not the full list. Row 1 of the bots is id 2; taken as an
    // index into the full list it would have removed the team, id 3.
    view->removeRecent(1);
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "4", "3", "1" }));
    view->removeRecent(0);
    EXPECT_TRUE(view->visibleRecents().isEmpty());
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "3", "1" }));
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 2; }));

    // The category is still bots and shows no rows, yet clearing empties the whole list, including
    // the two entries it hides.
    view->clearRecents();
    ASSERT_TRUE(waitUntil([&] { return stored().isEmpty(); }));
    GlobalSearchScreenView next(*alice->context, alice->id());
    runTask(next.loadRecentSearches());
    EXPECT_TRUE(next.recentSearches().isEmpty());
}

// The first half tries ids that must be refused, each as a user and as a group; the second half
// opens two good hits and checks the arguments handed to the chat screen.
TEST_F(GlobalSearchViewTest, AHitWithoutAnIdAboveZeroIsNeitherOpenedNorRemembered)
{
    QSignalSpy opened(view.get(), &GlobalSearchScreenView::openChatRequested);
    QSignalSpy errors(view.get(), &GlobalSearchScreenView::errorShown);
    // Text that is no number, zero, a negative, a number too large for 64 bits, a fraction, null
    // and a boolean. None may be rounded or converted into a usable id.
    for (const QJsonValue &id : { QJsonValue("abc"), QJsonValue(0), QJsonValue(-3), QJsonValue(1e30), QJsonValue(2.5),
             QJsonValue(QJsonValue::Null), QJsonValue(true) }) {
        // The id is wrapped in an array because a JSON document holds an array or an object, not a
        // bare value.
        SCOPED_TRACE(QJsonDocument(QJsonArray { id }).toJson(QJsonDocument::Compact).toStdString());
        for (const bool group : { false, true }) {
            errors.clear();
            view->openResult(hit(id, "nobody", { { "is_group", group } }));
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors.first().first().toString(), QStringLiteral("Ошибка"));
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(view->recentSearches().isEmpty());

    // An id given as the string "7" is accepted and becomes the number 7. For a group the peer id
    // is 0 and the group id is set; for a user the group id is absent. A hit without a role opens
    // the group as a member, and the user's avatar path is passed on as it came.
    view->openResult(hit(QStringLiteral("7"), "team", { { "is_group", true }, { "is_channel", 1 } }));
    view->openResult(hit(8, "bob", { { "avatar_url", "/uploads/b.png" } }));
    ASSERT_EQ(opened.size(), 2);
    const auto group = opened.at(0).first().value<ChatScreenArguments>();
    EXPECT_EQ(group.peerId, 0);
    EXPECT_EQ(group.groupId, 7);
    EXPECT_TRUE(group.isGroup);
    EXPECT_TRUE(group.isChannel);
    EXPECT_EQ(group.role, QStringLiteral("member"));
    const auto user = opened.at(1).first().value<ChatScreenArguments>();
    EXPECT_EQ(user.peerId, 8);
    EXPECT_EQ(user.groupId, std::nullopt);
    EXPECT_EQ(user.title, QStringLiteral("bob"));
    EXPECT_EQ(user.avatarUrl, QStringLiteral("/uploads/b.png"));
    // Opening a hit also remembers it, newest first.
    EXPECT_EQ(ids(view->recentSearches()), (QStringList { "8", "7" }));
}

} // namespace
