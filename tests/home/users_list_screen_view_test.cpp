// The home list's state against the local test server: loads, failures,
// local lists, live reloads and how reloads fold together.
#include "conversation/chat_tabs_provider.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "home/users_list_screen_view.h"
#include "platform/preferences.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Runs one account's home list against a local test server and checks what the view holds after
// each load, frame or pane change. A test usually prepares the server and the preferences first,
// then calls open(), which builds the view and waits for its first load. From there it triggers
// reloads or pane changes and compares id lists, load counters and selections. Alice owns the view
// under test and runs on a fake clock, while bob is another account that fills her lists. The view
// is built on alice's context, so it has to go before she does.
class UsersListScreenViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        // The raw pointer is taken before the move, because the client receives the clock and
        // `fake` is null afterwards. A test can then advance alice's time by hand without waiting
        // for it.
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false, std::move(fake));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"), false);
    }

    void TearDown() override
    {
        // The view goes first because it was constructed from alice's context. Once alice is
        // reset, `clock` must not be used either, since she was handed the clock.
        view.reset();
        bob.reset();
        alice.reset();
    }

    // The view of alice's home after its first load.
    UsersListScreenView &open()
    {
        // The returned reference lasts until TearDown or the next open(), which replaces the view.
        view = std::make_unique<UsersListScreenView>(
            *alice->context, alice->id(), QStringLiteral("alice"), QStringLiteral("/uploads/me.png"));
        // The spy is attached before init() starts the load. wait() counts only signals that
        // arrive while it waits, so the helper relies on the load ending through the event loop.
        // The check is an EXPECT because gtest's fatal ASSERT macros do not compile in a function
        // that returns a value.
        QSignalSpy ended(view.get(), &UsersListScreenView::loadEnded);
        view->init();
        EXPECT_TRUE(ended.wait(10000));
        return *view;
    }

    // Replaces alice's folders on the server. The view sees them at its next load, so tests call
    // this before open().
    void setFolders(const QJsonArray &folders)
    {
        TestFolders::of(server).set(alice->id(), folders);
    }

    // Keeps the order of the list, so comparing the results checks sorting as well as content. An
    // entry without an integer id comes out as 0 and is not skipped.
    static QList<qint64> ids(const QJsonArray &list)
    {
        QList<qint64> out;
        for (const QJsonValue &item : list)
            out.append(item.toObject().value(QLatin1String("id")).toInteger());
        return out;
    }

    TestServer server;
    // Borrowed, and usable while alice lives.
    FakeClock *clock = nullptr;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    std::unique_ptr<UsersListScreenView> view;
};

TEST_F(UsersListScreenViewTest, AFirstLoadFillsEveryListInTheStoredFolderOrderAndEndsReady)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    // The server lists the folders as 1, 2, 3 and the stored order names just 3 and 1. The
    // expected result is 3, 1, 2: the folders named in the preference come first in that order,
    // and the unnamed one follows.
    setFolders(QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } },
        QJsonObject { { QStringLiteral("id"), 2 } }, QJsonObject { { QStringLiteral("id"), 3 } } });
    // Has to be stored before open(), because the first load is what applies it.
    alice->context->preferences().setString(QStringLiteral("folder_order_v1"), QStringLiteral("[3,1]"));

    UsersListScreenView &home = open();
    EXPECT_FALSE(home.isLoading());
    EXPECT_FALSE(home.hasError());
    EXPECT_EQ(ids(home.users()), QList<qint64> { bob->id() });
    EXPECT_EQ(ids(home.groups()), QList<qint64> { group });
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    EXPECT_EQ(ids(home.folders()), (QList<qint64> { 3, 1, 2 }));
    EXPECT_EQ(home.myAvatarUrl(), QStringLiteral("/uploads/me.png"));
    EXPECT_EQ(home.loadsStarted(), 1);
}

TEST_F(UsersListScreenViewTest, OnlyAFailingFolderListFailsTheLoadAndARetryRecovers)
{
    // The final 1 limits the canned failure to one request, which is why the second load below
    // gets the users without any controls being cleared.
    server.answerWithJson(QStringLiteral("/users"), 500, QJsonObject {}, 1);
    server.answerWithJson(QStringLiteral("/groups/my"), 500, QJsonObject {}, 1);
    UsersListScreenView &home = open();
    // Failed user and group requests leave their lists empty but do not raise the error state.
    // Only the folder request does that, further down.
    EXPECT_FALSE(home.hasError());
    EXPECT_TRUE(home.users().isEmpty());
    runTask(home.loadData());
    ASSERT_EQ(ids(home.users()), QList<qint64> { bob->id() });

    // The next load fails at the folders: the error view, the lists kept.
    LogCapture log;
    server.answerWithJson(QStringLiteral("/folders"), 500, QJsonObject {}, 1);
    runTask(home.loadData());
    EXPECT_TRUE(home.hasError());
    EXPECT_FALSE(home.isLoading());
    EXPECT_EQ(ids(home.users()), QList<qint64> { bob->id() });
    EXPECT_TRUE(log.contains(QStringLiteral("UsersListScreen: Ошибка загрузки данных:")));

    // The canned folder failure is used up by now, so this load succeeds and has to clear the
    // error left by the previous one.
    runTask(home.loadData());
    EXPECT_FALSE(home.hasError());
}

TEST_F(UsersListScreenViewTest, DraftsShowOnlyThisAccountsMainThreadTexts)
{
    // The keys read draft_local_<account>_<peer>_<group>_<thread>, with 0 where a part does not
    // apply. A preview is looked up by peer and group and takes the entry whose last number is 0.
    Preferences &prefs = alice->context->preferences();
    const QString me = QString::number(alice->id());
    // A different account with a draft for the same peer 7. The underscore after the account id
    // matters to a prefix match: without it, id 1 would also match the keys of id 101.
    const QString other = QString::number(alice->id() + 100);
    prefs.setString(QStringLiteral("draft_local_%1_7_0_0").arg(me), QStringLiteral(R"({"text":"hi"})"));
    // Group 9 has text under thread 3 and an empty text in the main thread. The preview for the
    // group must therefore be empty: the topic's text may not stand in for it.
    prefs.setString(QStringLiteral("draft_local_%1_0_9_3").arg(me), QStringLiteral(R"({"text":"topic"})"));
    prefs.setString(QStringLiteral("draft_local_%1_0_9_0").arg(me), QStringLiteral(R"({"text":""})"));
    // Broken JSON here and a JSON array for peer 11 below: neither is an object with a text, so
    // both must give no preview and must not disturb the other drafts.
    prefs.setString(QStringLiteral("draft_local_%1_8_0_0").arg(me), QStringLiteral("not json"));
    prefs.setString(QStringLiteral("draft_local_%1_11_0_0").arg(me), QStringLiteral("[1]"));
    prefs.setString(
        QStringLiteral("draft_local_%1_7_0_0").arg(other), QStringLiteral(R"({"text":"theirs"})"));

    UsersListScreenView &home = open();
    EXPECT_EQ(home.draftPreview(7, 0), std::optional<QString>(QStringLiteral("hi")));
    EXPECT_EQ(home.draftPreview(0, 9), std::nullopt);
    EXPECT_EQ(home.draftPreview(8, 0), std::nullopt);
    EXPECT_EQ(home.draftPreview(11, 0), std::nullopt);
    EXPECT_EQ(home.draftPreview(12, 0), std::nullopt);
    // All five of alice's entries are kept, including the empty and unreadable ones. They are
    // dropped when a preview is asked for, not when the drafts are read.
    EXPECT_EQ(home.drafts().size(), 5);
    for (const QString &key : home.drafts().keys())
        EXPECT_TRUE(key.startsWith(QStringLiteral("draft_local_%1_").arg(me))) << key.toStdString();
}

TEST_F(UsersListScreenViewTest, PinnedChatsMoveUnderSavedMessagesAndArePersisted)
{
    TestClient carol(server, QStringLiteral("carol"), false);
    TestClient dave(server, QStringLiteral("dave"), false);
    UsersListScreenView &home = open();
    // Builds the entries anew on each call, so the same lambda shows the order before and after
    // every toggle.
    const auto order = [&] { return ids(home.chatEntries(QStringLiteral("Избранное"))); };
    const QList<qint64> serverOrder = ids(home.users());
    // Bob, carol and dave. The fatal check guards the at(2) accesses that follow.
    ASSERT_EQ(serverOrder.size(), 3);
    EXPECT_EQ(order(), QList<qint64> { alice->id() } + serverOrder);

    // The last user is pinned because that makes the move visible: server order u0, u1, u2 becomes
    // saved messages, u2, u0, u1.
    const QJsonObject last = home.users().at(2).toObject();
    home.togglePinned(last);
    EXPECT_EQ(
        order(), (QList<qint64> { alice->id(), serverOrder.at(2), serverOrder.at(0), serverOrder.at(1) }));
    // Pins are stored as decimal strings, not numbers.
    EXPECT_EQ(alice->context->preferences().getStringList(QStringLiteral("pinned_chats")),
        std::optional<QStringList>(QStringList { QString::number(serverOrder.at(2)) }));

    // Saved messages stay first whether pinned or not; a pin of someone not
    // listed changes nothing.
    home.togglePinned(home.savedMessagesEntry(QStringLiteral("Избранное")));
    home.togglePinned(QJsonObject { { QStringLiteral("id"), 999 } });
    EXPECT_EQ(order().first(), alice->id());
    EXPECT_EQ(order().at(1), serverOrder.at(2));

    // The next load reads the stored lists back.
    alice->context->preferences().setStringList(
        QStringLiteral("muted_chats_list_v1"), { QStringLiteral("group_4") });
    runTask(home.loadData());
    // Three pins survive the reload: the last user, the saved messages and the unlisted 999, which
    // stays stored although no row shows it.
    EXPECT_EQ(home.pinnedChats().size(), 3);
    // The muted list was written straight to the preferences, so the view can have it only from
    // the load.
    EXPECT_EQ(home.mutedChats(), QStringList { QStringLiteral("group_4") });
    // A second toggle takes the pin away. The two pins that remain do not move any row, so the
    // server's order is back.
    home.togglePinned(last);
    EXPECT_EQ(order(), QList<qint64> { alice->id() } + serverOrder);
}

TEST_F(UsersListScreenViewTest, TheSelectedFolderFiltersBothPagesUnlessItIsGone)
{
    TestClient carol(server, QStringLiteral("carol"), false);
    const qint64 team = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    TestGroups::of(server).create(bob->id(), QStringLiteral("Other"), { alice->id() });
    // Builds one folder item. A user item has 0 as its group and a group item has 0 as its target.
    const auto item = [](const QJsonValue &target, const QJsonValue &group) {
        return QJsonObject { { QStringLiteral("target_id"), target }, { QStringLiteral("group_id"), group } };
    };
    // Folder 1 names carol by a string id and the team by a number, and both must match. Its "x"
    // target is no number and must match nobody. Folder 3 has no items key at all. Bob and the
    // group "Other" are in no folder, so a filter that does nothing would show up.
    setFolders(QJsonArray {
        QJsonObject { { QStringLiteral("id"), 1 },
            { QStringLiteral("items"),
                QJsonArray {
                    item(QString::number(carol.id()), 0), item(0, team), item(QStringLiteral("x"), 0) } } },
        QJsonObject {
            { QStringLiteral("id"), 2 }, { QStringLiteral("items"), QJsonArray { item(0, team) } } },
        QJsonObject { { QStringLiteral("id"), 3 } },
    });
    UsersListScreenView &home = open();
    ASSERT_EQ(home.users().size(), 2);
    ASSERT_EQ(home.groups().size(), 2);

    struct Case
    {
        std::optional<qint64> folder;
        QList<qint64> users;
        QList<qint64> groups;
    };
    // No selection shows everything, and so does an id that no folder has, such as 42. An existing
    // folder without items shows nothing, which is a different case from a missing one.
    const Case cases[] = {
        { std::nullopt, ids(home.users()), ids(home.groups()) }, { 1, { carol.id() }, { team } },
        { 2, {}, { team } }, { 3, {}, {} },
        { 42, ids(home.users()), ids(home.groups()) }, // deleted on the server
    };
    for (const Case &c : cases) {
        home.setSelectedFolderId(c.folder);
        EXPECT_EQ(ids(home.visibleUsers()), c.users) << c.folder.value_or(0);
        EXPECT_EQ(ids(home.visibleGroups()), c.groups) << c.folder.value_or(0);
    }
}

TEST_F(UsersListScreenViewTest, EveryFrameThatChangesTheListReloadsItButTypingDoesNot)
{
    ASSERT_TRUE(alice->connect());
    UsersListScreenView &home = open();
    const char *reloading[] = { "status", "message", "delete_message", "edit_message", "delivered", "read" };
    for (const char *type : reloading) {
        const int before = home.loadsStarted();
        // Each type gets its own spy, and the loop waits for that load to end before it sends the
        // next frame. Otherwise a frame could fold into a running load and the count of exactly
        // one load per frame would not hold.
        QSignalSpy ended(&home, &UsersListScreenView::loadEnded);
        server.sendToUser(alice->id(), QJsonObject { { QStringLiteral("type"), QLatin1String(type) } });
        EXPECT_TRUE(ended.wait(5000)) << type;
        EXPECT_EQ(home.loadsStarted(), before + 1) << type;
    }
    // Counted before the typing frame goes out, so a load started by that frame would push the
    // total past the one expected from the read frame.
    const int before = home.loadsStarted();
    server.sendToUser(alice->id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("typing") } });
    // A frame of a reloading type sent afterwards arrives after the typing
    // frame: once it reloaded, the typing frame had its chance.
    QSignalSpy ended(&home, &UsersListScreenView::loadEnded);
    server.sendToUser(alice->id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("read") } });
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(home.loadsStarted(), before + 1);
}

TEST_F(UsersListScreenViewTest, ABurstOfFramesDuringAStalledLoadFoldsIntoOneMoreLoadWithTheNewestLists)
{
    ASSERT_TRUE(alice->connect());
    UsersListScreenView &home = open();
    const int loadsBefore = home.loadsStarted();

    server.stall(QStringLiteral("/folders"));
    // A QCoro task starts running when it is called, so the load is already under way here. The
    // task is kept to be awaited at the end.
    QCoro::Task<void> first = home.loadData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }, 5000));
    // Lifts the stall for later requests, so that the folded load can get its folders. The request
    // already caught keeps hanging until the clock moves.
    server.clearControls();

    // While the load hangs: a new message, fifty frames and one more ask.
    TestMessages::of(server).add(QJsonObject { { QStringLiteral("sender_id"), bob->id() },
        { QStringLiteral("receiver_id"), alice->id() }, { QStringLiteral("group_id"), QJsonValue::Null },
        { QStringLiteral("text"), QStringLiteral("newest") }, { QStringLiteral("is_read"), 0 } });
    // loadsAsked() counts every request for a load, while loadsStarted() counts those that really
    // ran. The gap between the two is what folding means here.
    const int asksBefore = home.loadsAsked();
    for (int i = 0; i < 50; ++i)
        server.sendToUser(alice->id(), QJsonObject { { QStringLiteral("type"), QStringLiteral("message") } });
    // Waits until all fifty frames have reached the view, so that none arrives after the stalled
    // load has ended and starts a load of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.loadsAsked() == asksBefore + 50; }, 5000));
    QCoro::Task<void> second = home.loadData();
    // Fifty-one asks have come in by now, yet the stalled load is still the only one started since
    // the count was taken.
    EXPECT_EQ(home.loadsStarted(), loadsBefore + 1);

    // The stalled request times out: that load fails, the folded one runs.
    clock->advance(20000);
    // Tasks can be moved but not copied, hence the moves. Both callers must get their answer: the
    // one whose load failed and the one that was folded.
    runTask(std::move(first));
    runTask(std::move(second));
    // Two loads in total: the stalled one, and a single one for all fifty-one asks. The error of
    // the first does not outlive the success of the second.
    EXPECT_EQ(home.loadsStarted(), loadsBefore + 2);
    EXPECT_FALSE(home.isLoading());
    EXPECT_FALSE(home.hasError());
    ASSERT_EQ(home.users().size(), 1);
    // The message was added while the first load hung, so seeing its text and one unread message
    // proves that the folded load fetched the lists again.
    EXPECT_EQ(home.users().at(0).toObject().value(QLatin1String("last_message")).toString(),
        QStringLiteral("newest"));
    EXPECT_EQ(home.users().at(0).toObject().value(QLatin1String("unread_count")).toInt(), 1);
}

TEST_F(UsersListScreenViewTest, NothingLoadsOnceTheScreenIsDisposedAndPendingAsksReturn)
{
    UsersListScreenView &home = open();
    server.stall(QStringLiteral("/users"));
    QCoro::Task<void> pending = home.loadData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.stalledCount() == 1; }, 5000));
    const int loads = home.loadsStarted();
    home.dispose();
    // The request is still stalled and the clock is never advanced, so it is dispose() that has to
    // let this task finish.
    runTask(std::move(pending));
    runTask(home.loadData());
    EXPECT_EQ(home.loadsStarted(), loads);
    // The interrupted load never reports an end, so the flag keeps the value it had when the
    // screen was disposed.
    EXPECT_TRUE(home.isLoading());
}

TEST_F(UsersListScreenViewTest, TheSplitViewKeepsOneTabPerChatAndASideScreenSelectsNone)
{
    UsersListScreenView &home = open();
    ChatTabsProvider chats;
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    OpenChatRequest withBob;
    withBob.peerId = bob->id();
    withBob.name = QStringLiteral("bob");
    OpenChatRequest team;
    team.groupId = group;
    team.name = QStringLiteral("Team");
    team.isGroup = true;
    // No role is given in the request. The tab created from it is expected to carry "member"
    // instead.
    team.role = QString();

    // Two clicks on one row keep one tab.
    home.showInPane(chats, QStringLiteral("ChatScreen"), withBob);
    home.showInPane(chats, QStringLiteral("ChatScreen"), withBob);
    ASSERT_EQ(chats.tabs().size(), 1);
    EXPECT_EQ(chats.selectedIndex(), 0);
    EXPECT_EQ(chats.tabs().at(0).peerId, bob->id());
    EXPECT_EQ(home.selectedPeerId(), bob->id());

    // Selecting a group clears the selected peer, so at most one row is marked at a time.
    home.showInPane(chats, QStringLiteral("ChatScreen"), team);
    ASSERT_EQ(chats.tabs().size(), 2);
    EXPECT_EQ(chats.selectedIndex(), 1);
    EXPECT_EQ(chats.tabs().at(1).key, QStringLiteral("group_%1").arg(group));
    EXPECT_EQ(chats.tabs().at(1).role, QStringLiteral("member"));
    EXPECT_EQ(home.selectedGroupId(), group);
    EXPECT_EQ(home.selectedPeerId(), std::nullopt);

    // A profile from a row menu goes into the pane as its side screen: no
    // tab stays selected, and no row either.
    home.showInPane(chats, QStringLiteral("UserProfileScreen"), {});
    EXPECT_EQ(chats.selectedIndex(), -1);
    EXPECT_EQ(chats.tabs().size(), 2);
    EXPECT_EQ(home.sideScreen(), QStringLiteral("UserProfileScreen"));
    EXPECT_EQ(home.selectedPeerId(), std::nullopt);
    EXPECT_EQ(home.selectedGroupId(), std::nullopt);
    EXPECT_FALSE(home.isAssistantOpen());

    // Side screens replace one another: opening the settings closes the assistant, since the pane
    // holds one of them at a time.
    home.showInPane(chats, QStringLiteral("AiChatScreen"), {});
    EXPECT_TRUE(home.isAssistantOpen());
    EXPECT_FALSE(home.isSettingsOpen());
    home.showInPane(chats, QStringLiteral("SettingsScreen"), {});
    EXPECT_FALSE(home.isAssistantOpen());
    EXPECT_TRUE(home.isSettingsOpen());

    // The open chat is selected again, and the side screen goes.
    home.showInPane(chats, QStringLiteral("ChatScreen"), withBob);
    // Bob's existing tab at index 0 is found and selected again; the tab count stays at two.
    EXPECT_EQ(chats.selectedIndex(), 0);
    EXPECT_EQ(chats.tabs().size(), 2);
    EXPECT_TRUE(home.sideScreen().isEmpty());
    EXPECT_FALSE(home.isSettingsOpen());
}

TEST_F(UsersListScreenViewTest, TheGreetingFollowsTheLocalHourAndCallsANamelessUserPolzovatel)
{
    struct Case
    {
        int hour;
        const char *name;
        const char *greeting;
    };
    // Both sides of every boundary are covered: 4 and 5, 11 and 12, 17 and 18, 22 and 23. Night
    // wraps around midnight, so 23, 0 and 4 all belong to it. The markup in the last name must
    // come through unchanged, as the greeting does not escape it.
    const Case cases[] = {
        { 23, "Анна", "Доброй ночи, Анна! 👋" },
        { 4, "Анна", "Доброй ночи, Анна! 👋" },
        { 0, "Анна", "Доброй ночи, Анна! 👋" },
        { 5, "Анна", "Доброе утро, Анна! 👋" },
        { 11, "Анна", "Доброе утро, Анна! 👋" },
        { 12, "Анна", "Добрый день, Анна! 👋" },
        { 17, "Анна", "Добрый день, Анна! 👋" },
        { 18, "Анна", "Добрый вечер, Анна! 👋" },
        { 19, "", "Добрый вечер, пользователь! 👋" },
        { 22, "<b>x</b>", "Добрый вечер, <b>x</b>! 👋" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            UsersListScreenView::greeting(c.hour, QString::fromUtf8(c.name)), QString::fromUtf8(c.greeting))
            << c.hour << " " << c.name;
}

TEST_F(UsersListScreenViewTest, TheSelectedRowFollowsTheTabThatASwitchOrACloseLeavesSelected)
{
    UsersListScreenView &home = open();
    ChatTabsProvider chats;
    // Connects the selection to the tab holder. The calls on `chats` below bypass the view, so its
    // selected row can change only through this link.
    home.followTabs(chats);
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    OpenChatRequest withBob;
    withBob.peerId = bob->id();
    OpenChatRequest team;
    team.groupId = group;
    team.isGroup = true;
    home.showInPane(chats, QStringLiteral("ChatScreen"), withBob);
    home.showInPane(chats, QStringLiteral("ChatScreen"), team);
    ASSERT_EQ(home.selectedGroupId(), group);

    // The tab strip switches and closes tabs in the holder itself.
    chats.select(0);
    EXPECT_EQ(home.selectedPeerId(), bob->id());
    EXPECT_EQ(home.selectedGroupId(), std::nullopt);
    chats.select(1);
    EXPECT_EQ(home.selectedGroupId(), group);
    EXPECT_EQ(home.selectedPeerId(), std::nullopt);
    // Closes the selected tab. The selection falls back to bob's tab at index 0, and the row has
    // to follow it.
    chats.close(1);
    ASSERT_EQ(chats.selectedIndex(), 0);
    EXPECT_EQ(home.selectedPeerId(), bob->id());
    // With the last tab gone there is nothing left to select, so both ids must be cleared.
    chats.close(0);
    EXPECT_EQ(home.selectedPeerId(), std::nullopt);
    EXPECT_EQ(home.selectedGroupId(), std::nullopt);
}

TEST_F(UsersListScreenViewTest, ShowingHomeUnfoldsTheListAndEmptiesThePaneAndAClosedSideScreenReloads)
{
    UsersListScreenView &home = open();
    ChatTabsProvider chats;
    home.followTabs(chats);
    // Folds the list first, so that showHome() has something to undo.
    runTask(alice->context->appSettings().update({ .isChatListCollapsed = true }));
    OpenChatRequest withBob;
    withBob.peerId = bob->id();
    home.showInPane(chats, QStringLiteral("ChatScreen"), withBob);
    EXPECT_FALSE(home.isChatsSelected(chats));

    home.showHome(chats);
    EXPECT_TRUE(home.isChatsSelected(chats));
    EXPECT_EQ(chats.selectedIndex(), -1);
    EXPECT_EQ(chats.tabs().size(), 1) << "the tab stays open";
    EXPECT_EQ(home.selectedPeerId(), std::nullopt);
    // showHome() does not hand back a task to await, so the setting is polled until it changes.
    // The stored preference is then checked as well as the live value.
    EXPECT_TRUE(waitUntil([&] { return !alice->context->appSettings().isChatListCollapsed(); }));
    EXPECT_EQ(alice->context->preferences().getBool(QStringLiteral("isChatListCollapsed")), false);

    home.showInPane(chats, QStringLiteral("SettingsScreen"), {});
    EXPECT_FALSE(home.isChatsSelected(chats));
    const int loads = home.loadsStarted();
    // The count and the spy are both set up before the side screen closes, so that the reload it
    // triggers is not missed.
    QSignalSpy ended(&home, &UsersListScreenView::loadEnded);
    home.closeSideScreen();
    EXPECT_TRUE(home.sideScreen().isEmpty());
    EXPECT_FALSE(home.isSettingsOpen());
    EXPECT_TRUE(home.isChatsSelected(chats));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_GT(home.loadsStarted(), loads);
}

TEST_F(UsersListScreenViewTest, TheQrCardsHandleIsTheProfilesHandleNeverTheNameAndEmptyWithoutOne)
{
    UsersListScreenView &home = open();
    // Points at the server's own account record, so each edit below is what the next profile
    // request returns. ownHandle() has to ask again every time for the changes to show.
    TestUser *me = server.accounts().find(alice->id());
    me->profile.insert(QStringLiteral("handle"), QStringLiteral("alice_h"));
    EXPECT_EQ(runTask(home.ownHandle()), QStringLiteral("alice_h"));
    // Covers a null handle, one of the wrong type and a missing one. Undefined stands for the
    // missing key, which the loop removes from the profile.
    for (const QJsonValue &none :
        { QJsonValue(QJsonValue::Null), QJsonValue(7), QJsonValue(QJsonValue::Undefined) }) {
        if (none.isUndefined())
            me->profile.remove(QStringLiteral("handle"));
        else
            me->profile.insert(QStringLiteral("handle"), none);
        EXPECT_EQ(runTask(home.ownHandle()), QString()) << none.type();
    }
    // A valid handle is put back first, so the empty result that follows can come only from the
    // failed request.
    me->profile.insert(QStringLiteral("handle"), QStringLiteral("alice_h"));
    server.answerWith(QStringLiteral("/profile/<id>"), 500, QByteArrayLiteral("{}"));
    EXPECT_EQ(runTask(home.ownHandle()), QString());
}

} // namespace
