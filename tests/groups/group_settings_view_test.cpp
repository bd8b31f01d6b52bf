// The group settings page's state and actions against the test server:
// rights, the group entry's flags, the invite link, the permissions body,
// the key flag, overlapping loads, avatar, leaving and deleting.
#include "core/async/detach.h"
#include "groups/group_settings_screen_view.h"
#include "groups/group_view_support.h"
#include "platform/file_dialogs.h"
#include "security/group_e2ee_manager.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The settings page's arguments for a group.
GroupSettingsScreenArguments settingsOf(qint64 groupId)
{
    GroupSettingsScreenArguments arguments;
    arguments.groupId = groupId;
    return arguments;
}


// Every test gets its own server with two logins and one group: Alice creates it and so holds
// every right, Bob is a plain member. Tests that need a refusal act as Bob, tests that need
// success act as Alice.
class GroupSettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the clients are built against the running server, and the group needs
        // the ids of both.
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        group = TestGroups::of(server).create(alice->id(), QStringLiteral("team"), { bob->id() });
    }

    // `snacks` is captured by pointer, so a test declares its list before the view and the list
    // outlives it. With null the view's snacks are simply not collected.
    std::unique_ptr<GroupSettingsScreenView> viewOf(TestClient &client, Snacks *snacks = nullptr)
    {
        return settingsViewOf(client, group, snacks);
    }

    // Asks the server anew through Bob's login at every call, so it shows what the server stored
    // and not what a view believes. Gives an empty object when Bob's list does not hold the group.
    QJsonObject myEntry() const
    {
        for (const QJsonValue &entry : runTask(bob->api().getMyGroups())) {
            if (entry.toObject().value(QLatin1String("id")).toInteger() == group)
                return entry.toObject();
        }
        return {};
    }

    // Declared before the clients, so it is destroyed after them: members go in reverse order.
    TestServer server;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    qint64 group = 0;
};

// First feeds handmade lists straight into applyMembers, where odd entries are easy to build, then
// repeats the two ordinary roles through loadMembers and the server.
TEST_F(GroupSettingsViewTest, RightsComeFromTheRoleAndOnlyFromRightsThatAreJsonTrue)
{
    struct Case
    {
        const char *name;
        QJsonArray members;
        // Compared as a list, so the expected keys stand in the order of rightKeys().
        QStringList granted;
    };
    const qint64 me = bob->id();
    const QJsonObject everyTrue { { "can_ban", true }, { "can_delete_messages", true }, { "can_stream", true },
        { "can_edit_info", true }, { "can_pin", true } };
    QJsonObject admin = everyTrue;
    admin.insert("id", me);
    admin.insert("role", "admin");
    // The false is written out on purpose: in the next test an admin whose entry names no rights
    // at all still has can_ban, so leaving a key out is not the same as refusing it.
    admin.insert("can_manage_roles", false);
    // The number 1 does not count as true for a right, so of these three only can_pin is granted.
    // The group entry's allow_ flags differ: there 1 means on.
    QJsonObject ones { { "id", me }, { "role", "member" }, { "can_ban", 1 }, { "can_edit_info", 1 },
        { "can_pin", true } };
    // In the first case the only creator listed has another id (me + 100), so nothing may be
    // granted. The creator case names no rights and still gets every key.
    const Case cases[] = {
        { "not listed", QJsonArray { QJsonObject { { "id", me + 100 }, { "role", "creator" } } }, {} },
        { "admin without can_manage_roles", QJsonArray { admin },
            { "can_ban", "can_delete_messages", "can_stream", "can_edit_info", "can_pin" } },
        { "member with 1", QJsonArray { ones }, { "can_pin" } },
        { "creator", QJsonArray { QJsonObject { { "id", me }, { "role", "creator" } } },
            GroupSettingsScreenView::rightKeys() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, because a view can keep its earlier rights when a list is
        // unusable.
        auto view = viewOf(*bob);
        view->applyMembers(c.members);
        QStringList granted;
        for (const QString &key : GroupSettingsScreenView::rightKeys()) {
            if (view->hasRight(key))
                granted.append(key);
        }
        EXPECT_EQ(granted, c.granted);
    }

    // Through the server: Bob is a plain member, Alice the creator.
    auto bobView = viewOf(*bob);
    runTask(bobView->loadMembers());
    EXPECT_EQ(bobView->members().size(), 2);
    EXPECT_EQ(bobView->myRole(), QStringLiteral("member"));
    EXPECT_FALSE(bobView->hasRight(QStringLiteral("can_edit_info")));
    // The finished load has also taken the loading state back, not just filled the list.
    EXPECT_FALSE(bobView->isLoading());
    auto aliceView = viewOf(*alice);
    runTask(aliceView->loadMembers());
    EXPECT_EQ(aliceView->myRole(), QStringLiteral("creator"));
    EXPECT_TRUE(aliceView->hasRight(QStringLiteral("can_manage_roles")));
}

TEST_F(GroupSettingsViewTest, JunkMemberListsKeepTheRightsAndSayError)
{
    Snacks snacks;
    auto view = viewOf(*bob, &snacks);
    // Gives the view a known good state first. Without it, rights surviving the junk could not be
    // told from rights that were never there.
    view->applyMembers(QJsonArray { QJsonObject { { "id", bob->id() }, { "role", "admin" } } });
    ASSERT_TRUE(view->hasRight(QStringLiteral("can_ban")));

    // Members without ids, and my entry with a role that is no text.
    const QJsonArray junk { QJsonObject { { "username", "без id" } }, QJsonValue(5), QJsonValue(),
        QJsonObject { { "id", bob->id() }, { "role", 7 } } };
    view->applyMembers(junk);
    // The list itself is replaced even though the role in it cannot be read; just the role and the
    // rights stay as they were.
    EXPECT_EQ(view->members(), junk);
    EXPECT_EQ(view->myRole(), QStringLiteral("admin"));
    EXPECT_TRUE(view->hasRight(QStringLiteral("can_ban")));
    // One snack for the whole list, although all four of its entries are malformed.
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
}

TEST_F(GroupSettingsViewTest, PermissionFlagsAreOnUnlessTheEntrySaysOff)
{
    struct Case
    {
        const char *name;
        QJsonValue value;
        bool on;
    };
    // An absent key and null both mean on, while 0 and false mean off. Numbers are accepted here
    // because the flags may arrive as 0 or 1.
    const Case cases[] = {
        { "absent", QJsonValue(QJsonValue::Undefined), true },
        { "null", QJsonValue(), true },
        { "0", 0, false },
        { "false", false, false },
        { "1", 1, true },
        { "true", true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewOf(*bob);
        // Starts from the opposite of the expected value. For "0" the flag is first set on and
        // must end off, so a call that left it untouched would fail.
        view->setAllowMemberMedia(!c.on);
        QJsonObject entry { { "id", group } };
        // Undefined stands for an absent key: the entry then holds nothing but the group's id.
        if (!c.value.isUndefined()) {
            for (const char *key : { "allow_member_media", "allow_member_pin", "allow_member_add",
                     "allow_member_change_info" })
                entry.insert(QLatin1String(key), c.value);
        }
        view->applyGroupInfo(entry);
        EXPECT_EQ(view->allowMemberMedia(), c.on);
        EXPECT_EQ(view->allowMemberPin(), c.on);
        EXPECT_EQ(view->allowMemberAdd(), c.on);
        EXPECT_EQ(view->allowMemberChangeInfo(), c.on);
        // The entry names neither a join method nor a slow mode, so these are the values used
        // without them.
        EXPECT_EQ(view->joinMethod(), QStringLiteral("open"));
        EXPECT_EQ(view->slowModeSeconds(), 0);
    }

    // A key of the wrong kind ends the applying; what came before stays.
    auto view = viewOf(*bob);
    // The order written here does not matter, as a JSON object keeps none; the order in which the
    // view reads does. Media, slow mode and handle are read before the description, whose 5 is no
    // text, and join_method after it. So the valid "by_request" is not reached.
    view->applyGroupInfo(QJsonObject { { "allow_member_media", false }, { "slow_mode_seconds", 10 },
        { "group_handle", "team" }, { "description", 5 }, { "join_method", "by_request" } });
    EXPECT_FALSE(view->allowMemberMedia());
    EXPECT_EQ(view->slowModeSeconds(), 10);
    EXPECT_EQ(view->handleText(), QStringLiteral("team"));
    EXPECT_EQ(view->joinMethod(), QStringLiteral("open"));
}

TEST_F(GroupSettingsViewTest, RoleColoursAreReadAsHexadecimalArgb)
{
    struct Case
    {
        const char *name;
        QJsonValue value;
        QColor colour;
    };
    // The fallback for every value that gives no colour.
    const QColor purple(156, 39, 176);
    // Eight digits put alpha first: 80 is 128, then 4C, AF and 50 give 76, 175 and 80. Six digits
    // mean full opacity, 255. The leading # is optional and the case of the letters is free, but
    // ten digits are too many.
    const Case cases[] = {
        { "#4caf50", "#4caf50", QColor(76, 175, 80, 255) },
        { "804CAF50", "804CAF50", QColor(76, 175, 80, 128) },
        { "absent", QJsonValue(QJsonValue::Undefined), purple },
        { "empty", "", purple },
        { "zz", "zz", purple },
        { "too long", "#1234567890", purple },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor colour = GroupSettingsScreenView::parseRoleColor(c.value);
        // Compares the packed value, so a wrong alpha fails as well as a wrong colour.
        EXPECT_EQ(colour.rgba(), c.colour.rgba());
    }
}

TEST_F(GroupSettingsViewTest, TheInviteLinkFollowsTheHandleElseTheServersCode)
{
    auto view = viewOf(*alice);
    // The code has to be loaded first, since the two cases without a handle build their link from
    // it.
    runTask(view->loadInviteCode());
    // Taken from the server's own record, so the links below are checked against a value the view
    // did not supply.
    const QString code = TestGroups::of(server).find(group)->inviteCode;
    ASSERT_FALSE(code.isEmpty());
    EXPECT_NE(code, QString::number(group));
    // The paths below begin with a slash, so a trailing one here would be doubled.
    const QString base = server.origin().toString(QUrl::StripTrailingSlash);
    struct Case
    {
        const char *handle;
        QString link;
    };
    // Spaces and the @ are stripped before the handle is judged: "  @team " becomes "team", while
    // "  @ " becomes empty and falls back to the code just as "" does.
    const Case cases[] = {
        { "  @team ", base + QStringLiteral("/group/team") },
        { "team", base + QStringLiteral("/group/team") },
        { "", base + QStringLiteral("/group_join/") + code },
        { "  @ ", base + QStringLiteral("/group_join/") + code },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        view->setHandleText(QString::fromUtf8(c.handle));
        EXPECT_EQ(view->inviteLink(), c.link);
    }
    // The copied text is the same link the view shows, with the handle cleaned, not the text as
    // typed.
    view->setHandleText(QStringLiteral("@team"));
    view->copyInviteLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), base + QStringLiteral("/group/team"));

    // A member may not make codes: no code, no card.
    auto bobView = viewOf(*bob);
    runTask(bobView->loadInviteCode());
    EXPECT_FALSE(bobView->inviteCode());
}

TEST_F(GroupSettingsViewTest, SavedPermissionsReachTheGroupAndAMemberIsRefused)
{
    Snacks snacks;
    auto view = viewOf(*alice, &snacks);
    // Alice's role and rights come from the member list, so it is loaded before she saves.
    runTask(view->loadMembers());
    view->setHandleText(QStringLiteral("  @team "));
    view->setJoinMethod(QStringLiteral("by_request"));
    view->setSlowModeSeconds(10);
    view->setAllowMemberMedia(false);
    // Looks at the body before it is sent, to pin down what the server's answer would not show.
    const QJsonObject body = view->permissionsBody();
    EXPECT_EQ(body.value("group_handle"), QJsonValue("team"));
    // isNull() is false for an absent key, so this asks for the key to be present and null when no
    // password was typed.
    EXPECT_TRUE(body.value("join_password").isNull());
    EXPECT_EQ(body.value("allow_member_add"), QJsonValue(true));

    runTask(view->savePermissions());
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Успешно"), false } }));
    // Read through Bob's login, so the values have passed through the server and do not come from
    // Alice's view.
    const QJsonObject entry = myEntry();
    EXPECT_EQ(entry.value("join_method"), QJsonValue("by_request"));
    EXPECT_EQ(entry.value("slow_mode_seconds").toInt(), 10);
    EXPECT_EQ(entry.value("allow_member_media"), QJsonValue(false));
    EXPECT_EQ(entry.value("group_handle"), QJsonValue("team"));

    // A password goes with any join method.
    view->setJoinMethod(QStringLiteral("open"));
    // Spaces around the password are cut, and "open" does not keep it out of the body.
    view->setPasswordText(QStringLiteral(" secret "));
    EXPECT_EQ(view->permissionsBody().value("join_password"), QJsonValue("secret"));

    // Bob has no right to save; another group's handle is taken.
    Snacks bobSnacks;
    auto bobView = viewOf(*bob, &bobSnacks);
    runTask(bobView->loadMembers());
    runTask(bobView->savePermissions());
    EXPECT_EQ(bobSnacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
    // Bob's view was never given the group's settings, so a save that got through would have
    // replaced "by_request".
    EXPECT_EQ(myEntry().value("join_method"), QJsonValue("by_request"));

    const qint64 other = TestGroups::of(server).create(alice->id(), QStringLiteral("other"));
    snacks.clear();
    // Built by hand because viewOf() is tied to the fixture's group.
    GroupSettingsScreenView otherView(*alice->context, settingsOf(other), alice->id());
    QObject::connect(&otherView, &GroupSettingsScreenView::snackRequested,
        [&snacks](const QString &text, bool error) { snacks.append({ text, error }); });
    runTask(otherView.loadMembers());
    // The first group has held "team" since Alice's save above, and that is what makes this one
    // fail.
    otherView.setHandleText(QStringLiteral("team"));
    runTask(otherView.savePermissions());
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
}

TEST_F(GroupSettingsViewTest, EncryptionShowsOnOnlyForAUsableStoredKey)
{
    struct Case
    {
        const char *name;
        std::optional<QString> entry;
        bool enabled;
    };
    // Being valid base64 is not enough: 31 bytes decode well but are one short, and only 32 bytes
    // count as a key.
    const Case cases[] = {
        { "none", std::nullopt, false },
        { "empty", QString(), false },
        { "not base64", QStringLiteral("не ключ"), false },
        { "31 bytes", QString::fromLatin1(QByteArray(31, 'k').toBase64()), false },
        { "32 bytes", QString::fromLatin1(QByteArray(32, 'k').toBase64()), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Bob's store lives through the whole loop, so the entry of the case before is removed
        // first. Otherwise "none" would depend on its place in the table.
        runTask(bob->store->remove(GroupE2eeManager::keyEntry(group)));
        if (c.entry)
            bob->store->put(GroupE2eeManager::keyEntry(group), *c.entry);
        auto view = viewOf(*bob);
        runTask(view->loadGroupKeyFlag());
        EXPECT_EQ(view->e2eeEnabled(), c.enabled);
    }
}

TEST_F(GroupSettingsViewTest, AnOlderMemberListArrivingLateNeverUndoesANewerOne)
{
    auto view = viewOf(*alice);
    const QString path = QStringLiteral("/groups/%1/members").arg(group);
    // Held requests wait in the order they came, and releaseHeld() takes an index into that queue,
    // so the test decides which load is answered first.
    server.hold(path);
    detach(view->loadMembers(), QStringLiteral("test: first load"));
    // Waiting here puts the first load at index 0 before the second one starts.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Bob is excluded between the two loads.
    TestGroups::of(server).removeMember(group, bob->id());
    detach(view->loadMembers(), QStringLiteral("test: second load"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));

    // Index 1 is the newer load. Its answer alone sets the list and ends the loading, though the
    // older one is still held.
    server.releaseHeld(1);
    ASSERT_TRUE(waitUntil([&] { return view->members().size() == 1; }));
    EXPECT_FALSE(view->isLoading());
    server.releaseHeld(0);
    // An empty queue says only that the server let the answer go. waitForPosted() then gives the
    // view its chance to handle it; checking sooner would pass without testing anything.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(view->members().size(), 1);

    // While the newest load runs, the older one's end does not end the loading.
    TestGroups::of(server).addMember(group, bob->id());
    detach(view->loadMembers(), QStringLiteral("test: third load"));
    detach(view->loadMembers(), QStringLiteral("test: fourth load"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    // Releases the third load. The fourth then moves to index 0, which is why the next release
    // uses 0 again.
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(view->isLoading());
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // Bob is back in the group, so the newest list has two members once more.
    EXPECT_EQ(view->members().size(), 2);
}

TEST_F(GroupSettingsViewTest, ADeadKeyStoreEndsTheLoadingBeforeTheMedia)
{
    auto view = viewOf(*alice);
    // Shows that the media request does go out while the store works, so the count of zero further
    // down means something.
    view->selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/get_group_messages/%1").arg(group)) == 1; }));
    // Drops the request just counted, so that the later count covers loadAll() alone.
    server.clearRequests();
    // The login token lives there too: no request goes out, and the key flag's
    // read ends the loading before the media.
    alice->store->setUnreachable(true);
    // Must exist before loadAll() runs to catch its line.
    LogCapture log;
    // The store's failure does not come out of the task as an exception, which would end the test
    // here; it is seen in the log.
    runTask(view->loadAll());
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_group_messages/%1").arg(group)), 0);
    bool logged = false;
    for (const QString &line : log.lines())
        logged = logged || line.contains(QLatin1String("GroupSettingsScreenView: loading of group"));
    EXPECT_TRUE(logged);
}

TEST_F(GroupSettingsViewTest, LeavingAndDeletingCloseThePageOnlyWhenTheServerAgreed)
{
    Snacks snacks;
    auto aliceView = viewOf(*alice, &snacks);
    // Both views report into this one list, so it shows the order of closings and that a refused
    // action added none.
    QList<bool> closed;
    QObject::connect(aliceView.get(), &GroupSettingsScreenView::closeRequested,
        [&closed](bool result) { closed.append(result); });
    // The creator cannot leave.
    EXPECT_FALSE(runTask(aliceView->leaveGroup()));
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
    EXPECT_TRUE(closed.isEmpty());

    auto bobView = viewOf(*bob);
    QObject::connect(bobView.get(), &GroupSettingsScreenView::closeRequested,
        [&closed](bool result) { closed.append(result); });
    // Bob cannot delete; he can leave.
    EXPECT_FALSE(runTask(bobView->deleteGroup()));
    EXPECT_TRUE(runTask(bobView->leaveGroup()));
    // A single entry: it comes from leaving, and the refused deletion just before it emitted
    // nothing.
    EXPECT_EQ(closed, QList<bool> { true });
    EXPECT_FALSE(TestGroups::of(server).isMember(group, bob->id()));

    // myEntry() looks through Bob's login. He must be a member again, or the empty entry at the
    // end would prove his leaving and not the deletion.
    TestGroups::of(server).addMember(group, bob->id());
    EXPECT_TRUE(runTask(aliceView->deleteGroup()));
    EXPECT_EQ(closed, (QList<bool> { true, true }));
    EXPECT_TRUE(myEntry().isEmpty());
}

TEST_F(GroupSettingsViewTest, AnAvatarIsPreparedAndUploadedAndOnlyA200ChangesIt)
{
    // The test's answers go through the scripted dialogs; with any other kind behind the context
    // there would be nothing to script, so the test stops.
    auto *dialogs = dynamic_cast<ScriptedFileDialogs *>(&alice->context->fileDialogs());
    ASSERT_NE(dialogs, nullptr);
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("me.jpg"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 100));
    // Named like a picture but filled with text, so it can be refused only by its content and not
    // by its name.
    const QString text = folder.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture");
    }

    Snacks snacks;
    auto view = viewOf(*alice, &snacks);
    runTask(view->loadMembers());

    // A cancelled pick changes nothing and says nothing.
    dialogs->answerCancel();
    runTask(view->changeAvatar());
    EXPECT_FALSE(view->avatarUrl());
    EXPECT_TRUE(snacks.isEmpty());

    dialogs->answer(jpeg);
    runTask(view->changeAvatar());
    // Stops here when there is no address, since the next check dereferences it. The address is
    // absolute: the server's origin comes before the path.
    ASSERT_TRUE(view->avatarUrl());
    EXPECT_TRUE(view->avatarUrl()->startsWith(server.origin().toString() + QStringLiteral("/api/uploads/")));
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Успешно"), false } }));
    EXPECT_FALSE(view->isLoading());

    // Another success status than 200 leaves the avatar and shows nothing.
    const std::optional<QString> before = view->avatarUrl();
    snacks.clear();
    // The body carries a well-formed avatar_url, so it is the status 201 alone that keeps the
    // avatar from changing.
    server.answerWithJson(QStringLiteral("/groups/update_avatar"), 201,
        QJsonObject { { "avatar_url", "/uploads/other.jpg" } }, 1);
    dialogs->answer(jpeg);
    runTask(view->changeAvatar());
    EXPECT_EQ(view->avatarUrl(), before);
    EXPECT_TRUE(snacks.isEmpty());

    // A file that is no picture is never sent.
    server.clearRequests();
    dialogs->answer(text);
    runTask(view->changeAvatar());
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
    // The picture is checked before the upload, so the server hears nothing; the loading state
    // must end on this path too.
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/update_avatar")), 0);
    EXPECT_FALSE(view->isLoading());
}

} // namespace
