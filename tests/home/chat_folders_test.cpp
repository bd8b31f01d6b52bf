// The folders page's and the folder editor's state against the local test
// server: loads, deletes, the per-chat ticks and the creation of a folder
// with its chats; and the folder routes of the test server themselves.
#include "core/net/api_error.h"
#include "home/chat_folders_screen_view.h"
#include "home/folder_editor_dialog_view.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds the body the item routes take: one id is set and the other is 0, so item(5, 0) names a
// user and item(0, 5) a group. The server test below has both set and both 0 refused with 400.
QJsonObject item(qint64 targetId, qint64 groupId)
{
    return QJsonObject { { QStringLiteral("target_id"), targetId }, { QStringLiteral("group_id"), groupId } };
}

// Reads one number from each entry and keeps the list's length: an entry that is no object, lacks
// the key or holds text gives 0. An id sent as "7" therefore comes out as 0 here, although the
// views accept it.
QList<qint64> ids(const QJsonArray &list, const char *key = "id")
{
    QList<qint64> out;
    for (const QJsonValue &value : list)
        out.append(value.toObject().value(QLatin1String(key)).toInteger());
    return out;
}

class ChatFoldersTest : public ::testing::Test
{
protected:
    // The order matters: the clients are built on a server that already runs, and the group needs
    // alice's id for its owner.
    void SetUp() override
    {
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false);
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"), false);
        carol = std::make_unique<TestClient>(server, QStringLiteral("carol"), false);
        group = TestGroups::of(server).create(alice->id(), QStringLiteral("Команда"));
    }

    // Takes things down in the reverse order of their use: the views work on alice's context and
    // the clients on the server, so the views go first. The server is a plain member and outlives
    // them all.
    void TearDown() override
    {
        page.reset();
        editor.reset();
        carol.reset();
        bob.reset();
        alice.reset();
    }

    TestFolders &folders() { return TestFolders::of(server); }

    // The folders page's state after its first load.
    ChatFoldersScreenView &openPage()
    {
        // A second call destroys the page before it, so a reference returned earlier must not be
        // used after that.
        page = std::make_unique<ChatFoldersScreenView>(*alice->context);
        // The load is run to its end here, so a test can read the lists straight after openPage().
        runTask(page->loadFolders());
        return *page;
    }

    // Replaces the editor of an earlier call, which leaves any reference to that one dangling. The
    // lists are handed in by the test, so nothing has to be loaded first.
    FolderEditorDialogView &openEditor(QJsonArray users, QJsonArray groups)
    {
        FolderEditorDialog config { std::move(users), std::move(groups), nullptr };
        editor = std::make_unique<FolderEditorDialogView>(*alice->context, std::move(config));
        return *editor;
    }

    // Collects what was sent to change something, in the order the server recorded it. GETs are
    // left out so that loads and reloads do not disturb the counts. The match is by prefix:
    // "/folders" also finds "/folders/5/items", while an items path finds only the requests of
    // that folder.
    QList<TestServer::RecordedRequest> requestsUnder(const QString &prefix) const
    {
        QList<TestServer::RecordedRequest> found;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path.startsWith(prefix) && request.method != "GET")
                found.append(request);
        }
        return found;
    }

    // A body that is no JSON object comes out as an empty object, so a wrong body fails the
    // comparison in the test instead of stopping it.
    static QJsonObject bodyOf(const TestServer::RecordedRequest &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    // Declared first and so destroyed last, after the clients and views that were built on it.
    TestServer server;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    std::unique_ptr<TestClient> carol;
    // Id of the group alice owns, used wherever a test needs a group as a folder's chat.
    qint64 group = 0;
    std::unique_ptr<ChatFoldersScreenView> page;
    std::unique_ptr<FolderEditorDialogView> editor;
};

TEST_F(ChatFoldersTest, TheServerChecksOwnersAndItemsAndTakesRepeatsCalmly)
{
    const qint64 mine = folders().create(alice->id(), QStringLiteral("Работа"), QStringLiteral("work"));
    const qint64 theirs = folders().create(bob->id(), QStringLiteral("Чужая"), QStringLiteral("star"));
    ApiClient &api = alice->api();
    const QString items = QStringLiteral("/folders/%1/items").arg(mine);

    // Twice the same chat is one item; removing an absent one is no error.
    runTask(api.post(items, item(bob->id(), 0)));
    runTask(api.post(items, item(bob->id(), 0)));
    runTask(api.post(items, item(0, group)));
    runTask(api.del(items, item(carol->id(), 0)));
    // Reading target_id gives bob's id for the first item and 0 for the group's, so this one list
    // checks that the repeat added nothing, that the delete took nothing and that the items stand
    // in the order they were added.
    EXPECT_EQ(ids(folders().list(alice->id()).at(0).toObject().value(QLatin1String("items")).toArray(), "target_id"),
        (QList<qint64> { bob->id(), 0 }));

    struct Case
    {
        const char *what;
        QJsonObject body;
    };
    // Each body breaks the rule in a way of its own: two ids, no id, an id as text, a key left
    // out, a number that is not whole. The server is stricter here than the page, which does read
    // ids given as text.
    for (const Case &c : {
             Case { "both set", item(bob->id(), group) },
             Case { "both 0", item(0, 0) },
             Case { "text id", QJsonObject { { "target_id", "5" }, { "group_id", 0 } } },
             Case { "one key", QJsonObject { { "target_id", 5 } } },
             Case { "fraction", QJsonObject { { "target_id", 1.5 }, { "group_id", 0 } } },
         }) {
        try {
            runTask(api.post(items, c.body));
            // Reached only when the call did not throw, which means the server accepted the body.
            // Without this line such a case would pass unnoticed.
            ADD_FAILURE() << c.what << " was taken";
        } catch (const ApiError &e) {
            EXPECT_EQ(e.status(), 400) << c.what;
        }
    }
    // Covers both the folder itself and its items. Alice gets 404 for bob's folder, and the count
    // at the end shows that it is still there.
    for (const QString &path : { QStringLiteral("/folders/%1").arg(theirs), QStringLiteral("/folders/%1/items").arg(theirs) }) {
        try {
            runTask(api.del(path, item(bob->id(), 0)));
            ADD_FAILURE() << qPrintable(path) << " of another user was deleted";
        } catch (const ApiError &e) {
            EXPECT_EQ(e.status(), 404) << qPrintable(path);
        }
    }
    EXPECT_EQ(folders().list(bob->id()).size(), 1);
}

TEST_F(ChatFoldersTest, ALoadKeepsTheServersOrderAndAnAnswerThatIsNoListKeepsTheFolders)
{
    // Named against the alphabet on purpose: a page that sorted by name would put "A", with the
    // higher id, first and fail the comparison of the ids below.
    folders().create(alice->id(), QStringLiteral("B"), QStringLiteral("work"));
    folders().create(alice->id(), QStringLiteral("A"), QStringLiteral("star"));
    ChatFoldersScreenView &view = openPage();
    const QList<qint64> loaded = ids(view.folders());
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_LT(loaded.at(0), loaded.at(1));
    EXPECT_FALSE(view.isLoading());
    // Three accounts exist and two are listed: bob and carol, without alice herself.
    EXPECT_EQ(view.users().size(), 2);
    EXPECT_EQ(ids(view.groups()), QList<qint64> { group });

    // An object: the folders stay, users and groups are replaced.
    TestGroups::of(server).create(bob->id(), QStringLiteral("Вторая"), { alice->id() });
    server.answerWithJson(QStringLiteral("/folders"), 200, QJsonObject { { "id", 9 } }, 1);
    QSignalSpy snacks(&view, &ChatFoldersScreenView::snackRequested);
    runTask(view.loadFolders());
    EXPECT_EQ(ids(view.folders()), loaded);
    // Going from one group to two proves that the rest of the load was applied although the
    // folders' answer was unusable.
    EXPECT_EQ(view.groups().size(), 2);
    EXPECT_EQ(snacks.count(), 0);

    // A failure: the red "Ошибка", every list kept, no longer loading.
    server.answerWithJson(QStringLiteral("/folders"), 500, QJsonObject {}, 1);
    // This group exists on the server before the failing load. If that load still replaced the
    // groups, the count below would be 3 instead of 2.
    TestGroups::of(server).create(bob->id(), QStringLiteral("Третья"), { alice->id() });
    runTask(view.loadFolders());
    // An assertion that stops the test, because the next lines read the first signal and there
    // would be none to read.
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Ошибка"));
    EXPECT_TRUE(snacks.at(0).at(1).toBool());
    EXPECT_EQ(ids(view.folders()), loaded);
    EXPECT_EQ(view.groups().size(), 2);
    EXPECT_FALSE(view.isLoading());
}

TEST_F(ChatFoldersTest, JunkFromTheServerIsSkippedWithoutACrash)
{
    const QString longName(10000, QLatin1Char('x'));
    folders().set(alice->id(), QJsonArray {
        3,
        QStringLiteral("folder"),
        QJsonObject { { "id", "abc" }, { "name", "no id" } },
        QJsonObject { { "id", "7" }, { "name", longName } },
        QJsonObject { { "id", 8 }, { "name", "<b>html</b>\u200f" },
            { "items", QJsonArray { item(0, 0), QJsonObject { { "target_id", "abc" }, { "group_id", 0 } },
                           item(5, 6), QJsonObject { { "group_id", 4 } }, QJsonObject { { "target_id", "12" }, { "group_id", 0 } },
                           7 } } },
        QJsonObject { { "id", 9 }, { "items", QJsonObject {} } },
    });
    ChatFoldersScreenView &view = openPage();
    // Of the six entries the number, the text and the folder with id "abc" are dropped; "7", 8 and
    // 9 stay. Only the size is compared because ids() reads the text "7" as 0.
    EXPECT_EQ(ids(view.folders()).size(), 3);

    // Items missing a key or holding no number are left out; text numbers count.
    struct Case
    {
        int index;
        QList<qint64> users;
        QList<qint64> groups;
    };
    // Index 1 is folder 8. Its item(0, 0) adds nothing, "abc" and the entry with group_id alone
    // are left out, item(5, 6) gives user 5 and group 6, and "12" gives user 12. Index 2 is folder
    // 9, whose items are an object and so count as none.
    for (const Case &c : { Case { 1, { 5, 12 }, { 6 } }, Case { 2, {}, {} } }) {
        view.openFolderSetup(view.folders().at(c.index).toObject());
        ASSERT_TRUE(view.folderSetup());
        EXPECT_EQ(view.folderSetup()->userIds, c.users) << c.index;
        EXPECT_EQ(view.folderSetup()->groupIds, c.groups) << c.index;
    }
}

TEST_F(ChatFoldersTest, ATickAndUntickWhileThePostIsHeldReachTheServerInTheirOrder)
{
    const qint64 folder = folders().create(alice->id(), QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreenView &view = openPage();
    view.openFolderSetup(view.folders().at(0).toObject());
    const QString items = QStringLiteral("/folders/%1/items").arg(folder);
    // Holds every method on this path, so the test decides when the POST and later the DELETE are
    // answered.
    server.hold(items);

    // Both calls return before anything is answered, so the second one meets a request for the
    // same chat that is still under way.
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::user, bob->id(), true);
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::user, bob->id(), false);
    // The dialog shows the last choice at once.
    EXPECT_TRUE(view.folderSetup()->userIds.isEmpty());
    // Waits for at least one request, not exactly one: if the DELETE went out too early, the wait
    // would still end and the exact count below would report it.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1; }));
    ASSERT_TRUE(waitForPosted());
    // Only the POST is out: the DELETE waits for its answer.
    EXPECT_EQ(server.heldCount(), 1);
    server.releaseHeld(0);
    // The release leaves nothing held, so a held request now can only be the DELETE that was
    // waiting for the POST's answer.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return requestsUnder(items).size() == 2; }));
    const QList<TestServer::RecordedRequest> sent = requestsUnder(items);
    EXPECT_EQ(sent.at(0).method, "POST");
    EXPECT_EQ(sent.at(1).method, "DELETE");
    EXPECT_EQ(bodyOf(sent.at(1)), item(bob->id(), 0));
    ASSERT_TRUE(waitForPosted());
    // The order decides the result: had the DELETE come first, it would have removed nothing
    // without an error, and the POST after it would have left bob in the folder.
    EXPECT_TRUE(folders().list(alice->id()).at(0).toObject().value(QLatin1String("items")).toArray().isEmpty());

    // Other chats do not wait for this one.
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::user, bob->id(), true);
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::group, group, true);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    // Released from the end, so that index 0 still means the first request afterwards. It also
    // answers the later change first, which must not matter between different chats.
    server.releaseHeld(1);
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] {
        return folders().list(alice->id()).at(0).toObject().value(QLatin1String("items")).toArray().size() == 2;
    }));
}

TEST_F(ChatFoldersTest, ARefusedItemTellsOfTheFailureAndKeepsTheTickAsSet)
{
    const qint64 folder = folders().create(alice->id(), QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreenView &view = openPage();
    view.openFolderSetup(view.folders().at(0).toObject());
    QSignalSpy snacks(&view, &ChatFoldersScreenView::snackRequested);
    server.answerWithJson(QStringLiteral("/folders/%1/items").arg(folder), 500, QJsonObject {}, 1);
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::group, group, true);
    ASSERT_TRUE(waitUntil([&] { return snacks.count() == 1; }));
    EXPECT_EQ(snacks.at(0).at(0).toString(), QStringLiteral("Ошибка синхронизации"));
    EXPECT_TRUE(snacks.at(0).at(1).toBool());
    // The tick is not taken back after the failure, so the dialog goes on showing the group
    // although the server refused it.
    EXPECT_EQ(view.folderSetup()->groupIds, QList<qint64> { group });
}

TEST_F(ChatFoldersTest, APageThatHasGoneIsToldNothingYetItsLastChangeStillReachesTheServer)
{
    const qint64 folder = folders().create(alice->id(), QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreenView &view = openPage();
    const QString items = QStringLiteral("/folders/%1/items").arg(folder);
    server.hold(items);
    // No folder setup was opened on this page; the ticks are sent all the same.
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::user, bob->id(), true);
    view.toggleFolderItem(folder, ChatFoldersScreenView::ChatKind::user, bob->id(), false);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The spies start after the two ticks, so changes announced by the ticks themselves are not
    // counted.
    QSignalSpy snacks(&view, &ChatFoldersScreenView::snackRequested);
    QSignalSpy changes(&view, &ChatFoldersScreenView::changed);
    // The follow-up fails, which an open page would report.
    server.clearControls();
    // Clearing the controls lifts the hold for new requests, so the DELETE is not held but
    // answered with 500. The POST already held still needs its release below.
    server.answerWithJson(items, 500, QJsonObject {}, -1, "DELETE");
    // Must come before the release: the DELETE then starts only once the page is disposed of. The
    // object itself lives on in the fixture, so the spies stay valid.
    view.dispose();
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return requestsUnder(items).size() == 2; }));
    // Gives a late signal the time to arrive; without it the zero counts below would prove little.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(snacks.count(), 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ChatFoldersTest, ADeleteIsConfirmedFirstAndTellsOfSuccessOnlyAfterTheReload)
{
    const qint64 folder = folders().create(alice->id(), QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreenView &view = openPage();
    bool answer = false;
    QStringList asked;
    // The name is taken by value because a coroutine may outlive the arguments of its call. The
    // answer is read through a reference, so changing the variable changes what the next question
    // gets.
    view.setConfirmDelete([&](QString name) -> QCoro::Task<bool> {
        asked << name;
        co_return answer;
    });
    // The question is answered with no: it is asked once with the folder's name, no request goes
    // out and the folder stays in the list.
    runTask(view.deleteFolder(folder, QStringLiteral("Работа")));
    EXPECT_EQ(asked, QStringList { QStringLiteral("Работа") });
    EXPECT_TRUE(requestsUnder(QStringLiteral("/folders")).isEmpty());
    EXPECT_EQ(view.folders().size(), 1);

    answer = true;
    QStringList seen;
    // Notes the text, the error flag and the number of folders at the moment of the signal. A
    // success told before the reload would read "... 0 1", since the deleted folder would still be
    // listed.
    QObject::connect(&view, &ChatFoldersScreenView::snackRequested, &view, [&](const QString &text, bool isError) {
        // The list is already the one after the delete.
        seen << QStringLiteral("%1 %2 %3").arg(text).arg(isError).arg(view.folders().size());
    });
    runTask(view.deleteFolder(folder, QStringLiteral("Работа")));
    EXPECT_EQ(seen, QStringList { QStringLiteral("Папка успешно удалена 0 0") });
    EXPECT_FALSE(view.isLoading());

    // A failed delete: red "Ошибка", nothing more loading.
    seen.clear();
    // The folder is already gone and the answer is still yes, so this request is really sent and
    // fails.
    runTask(view.deleteFolder(folder, QStringLiteral("Работа")));
    EXPECT_EQ(seen, QStringList { QStringLiteral("Ошибка 1 0") });
    EXPECT_FALSE(view.isLoading());
}

TEST_F(ChatFoldersTest, NamesAreCutBetweenCharactersAsTheUserSeesThem)
{
    // Each of these is one character to the eye but several units in a QString: the flag takes
    // four, the family eight with its joiners, the accented letter two.
    const QString flag = QStringLiteral("🇷🇺");
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString accented = QStringLiteral("e\u0301");
    struct Case
    {
        QString typed;
        QString kept;
    };
    // The limit counts visible characters. With 24 letters and two smileys there are 26, so one
    // smiley is kept whole; a cut after 25 units would split its surrogate pair. Short and empty
    // names come back unchanged.
    for (const Case &c : {
             Case { QString(30, QLatin1Char('a')), QString(25, QLatin1Char('a')) },
             Case { QString(24, QLatin1Char('a')) + QStringLiteral("😀😀"), QString(24, QLatin1Char('a')) + QStringLiteral("😀") },
             Case { flag.repeated(26), flag.repeated(25) },
             Case { family.repeated(30), family.repeated(25) },
             Case { accented.repeated(27), accented.repeated(25) },
             Case { QStringLiteral("Работа"), QStringLiteral("Работа") },
             Case { QString(), QString() },
         }) {
        EXPECT_EQ(FolderEditorDialogView::cutToCharacters(c.typed, 25), c.kept) << qPrintable(c.typed);
    }
}

TEST_F(ChatFoldersTest, TheEditorListsWhatTheSearchFindsAndNeverAnEntryWithoutAnId)
{
    const QJsonArray users {
        QJsonObject { { "id", 2 }, { "username", "Борис" }, { "handle", "boris" } },
        QJsonObject { { "id", "3" }, { "username", "Вера" } },
        QJsonObject { { "id", "abc" }, { "username", "Без номера" } },
        QJsonObject { { "username", "Тоже без" } },
    };
    const QJsonArray groups { QJsonObject { { "id", 4 }, { "name", "Борцы" } }, QJsonObject { { "id", 0 }, { "name", "Ноль" } } };
    FolderEditorDialogView &view = openEditor(users, groups);
    QList<qint64> listed;
    // Uses entryId() and not ids(), because the second user's id is the text "3", which ids()
    // would read as 0.
    for (const QJsonValue &entry : view.matchingUsers())
        listed.append(FolderEditorDialogView::entryId(entry.toObject()));
    EXPECT_EQ(listed, (QList<qint64> { 2, 3 }));
    EXPECT_EQ(ids(view.matchingGroups()), QList<qint64> { 4 });
    view.toggleUser(2);
    view.toggleGroup(4);
    struct Case
    {
        const char *search;
        int users;
        int groups;
    };
    // The search ignores case and the spaces around it: "  БОР " finds Борис and Борцы. "boris"
    // finds the user by his handle and no group. An empty search lists every entry that has an id.
    for (const Case &c : { Case { "", 2, 1 }, Case { "  БОР ", 1, 1 }, Case { "boris", 1, 0 }, Case { "zzz", 0, 0 } }) {
        view.setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(view.matchingUsers().size(), c.users) << c.search;
        EXPECT_EQ(view.matchingGroups().size(), c.groups) << c.search;
    }
    // Hidden picks stay picked.
    EXPECT_EQ(view.pickedCount(), 2);
}

TEST_F(ChatFoldersTest, ACreationPostsTheFolderThenEachPickInPickingOrder)
{
    FolderEditorDialogView &view = openEditor(QJsonArray {}, QJsonArray {});
    QSignalSpy created(&view, &FolderEditorDialogView::created);
    view.setName(QStringLiteral("   "));
    EXPECT_FALSE(view.canCreate());
    // Called although canCreate() is false: createFolder() has to refuse a blank name itself and
    // send nothing.
    runTask(view.createFolder());
    EXPECT_TRUE(requestsUnder(QStringLiteral("/folders")).isEmpty());

    // Nothing picked: one request, the trimmed name.
    view.setName(QStringLiteral(" Работа "));
    view.selectIcon(QStringLiteral("music"));
    runTask(view.createFolder());
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created.at(0).at(0).toString(), QStringLiteral("Работа"));
    QList<TestServer::RecordedRequest> sent = requestsUnder(QStringLiteral("/folders"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.at(0)),
        (QJsonObject { { "name", QStringLiteral("Работа") }, { "icon", QStringLiteral("music") } }));

    // Two users, then a group, picked in this order.
    server.clearRequests();
    // This destroys the first editor, so only the second may be used from here on. The requests
    // were cleared above to count this creation alone.
    FolderEditorDialogView &second = openEditor(QJsonArray {}, QJsonArray {});
    second.setName(QStringLiteral("Три"));
    second.toggleUser(carol->id());
    second.toggleGroup(group);
    second.toggleUser(bob->id());
    runTask(second.createFolder());
    sent = requestsUnder(QStringLiteral("/folders"));
    // One request makes the folder and three add the chats. Users go before groups, each kind in
    // its picking order: the group was picked second but is sent last.
    ASSERT_EQ(sent.size(), 4);
    const qint64 folder = ids(folders().list(alice->id())).last();
    const QString items = QStringLiteral("/folders/%1/items").arg(folder);
    EXPECT_EQ(sent.at(1).path, items);
    EXPECT_EQ(bodyOf(sent.at(1)), item(carol->id(), 0));
    EXPECT_EQ(bodyOf(sent.at(2)), item(bob->id(), 0));
    EXPECT_EQ(bodyOf(sent.at(3)), item(0, group));
}

TEST_F(ChatFoldersTest, TheNewIdIsReadFromFolderIdAndWithoutAnyTheFolderIsStillMade)
{
    // The first round names the key under which the server returns the new id; in the second the
    // answer carries no id. The chats then have no folder to be sent to, so one request goes out
    // instead of two, and the creation still counts as done.
    for (const QString &key : { QStringLiteral("folder_id"), QString() }) {
        server.clearRequests();
        folders().setCreatedIdKey(key);
        FolderEditorDialogView &view = openEditor(QJsonArray {}, QJsonArray {});
        QSignalSpy created(&view, &FolderEditorDialogView::created);
        view.setName(QStringLiteral("Папка"));
        view.toggleUser(bob->id());
        runTask(view.createFolder());
        EXPECT_EQ(created.count(), 1) << qPrintable(key);
        EXPECT_EQ(requestsUnder(QStringLiteral("/folders")).size(), key.isEmpty() ? 1 : 2) << qPrintable(key);
    }
}

TEST_F(ChatFoldersTest, AFailedItemKeepsTheInputAndASecondPressMakesASecondFolder)
{
    FolderEditorDialogView &view = openEditor(QJsonArray {}, QJsonArray {});
    QSignalSpy failed(&view, &FolderEditorDialogView::failed);
    QSignalSpy created(&view, &FolderEditorDialogView::created);
    view.setName(QStringLiteral("Работа"));
    view.toggleUser(bob->id());
    view.toggleUser(carol->id());
    // The folder's id is not known before it is made, so the path has a mark in its place.
    server.failAfter(QStringLiteral("/folders/<id>/items"), 1, 400);
    runTask(view.createFolder());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(view.isCreating());
    EXPECT_EQ(view.name(), QStringLiteral("Работа"));
    // The name and both picks are still there, so the user can press again without typing anything
    // anew.
    EXPECT_EQ(view.pickedCount(), 2);
    EXPECT_EQ(created.count(), 0);

    server.clearControls();
    runTask(view.createFolder());
    EXPECT_EQ(created.count(), 1);
    // The second press starts over with a new folder and does not go on with the first one, which
    // stays on the server.
    EXPECT_EQ(folders().list(alice->id()).size(), 2);
}

TEST_F(ChatFoldersTest, AnEditorClosedWhileCreatingSendsTheRestAndTellsNoOne)
{
    FolderEditorDialogView &view = openEditor(QJsonArray {}, QJsonArray {});
    QSignalSpy created(&view, &FolderEditorDialogView::created);
    QSignalSpy changes(&view, &FolderEditorDialogView::changed);
    view.setName(QStringLiteral("Работа"));
    view.toggleUser(bob->id());
    view.toggleGroup(group);
    server.hold(QStringLiteral("/folders"), "POST");
    // The task is kept so that it can be run to its end below, after the editor has been disposed
    // of in the middle of it.
    QCoro::Task<void> creating = view.createFolder();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Starting the creation may already have announced changes, so only those after this point
    // count against the closed editor.
    const int changesBefore = changes.count();
    view.dispose();
    server.releaseHeld(0);
    // The folder, bob and the group make three requests. The last two are sent only after the
    // release, when the editor is already closed.
    ASSERT_TRUE(waitUntil([&] { return requestsUnder(QStringLiteral("/folders")).size() == 3; }));
    runTask(std::move(creating));
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(changes.count(), changesBefore);
    EXPECT_EQ(folders().list(alice->id()).at(0).toObject().value(QLatin1String("items")).toArray().size(), 2);
}

} // namespace
