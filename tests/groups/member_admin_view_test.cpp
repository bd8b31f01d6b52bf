// Member administration on the group settings page's state, against the
// test server: the role choices and the bodies they send, muting, exclusion,
// the users the add dialog offers, and join requests with overlapping reloads.
#include "core/async/detach.h"
#include "groups/add_members_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/group_view_support.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Runs the page's state as Alice, the creator, or as Bob, a plain member, while Carol is mostly
// the one acted upon. An action goes out through the view and is then checked in up to three
// places: the body the server recorded, the server's own record of the group, and the view's lists
// and snacks afterwards. Lists are loaded before an action that takes an entry from them, and the
// view reloads them itself after a change. Where two reloads overlap, the tests hold the server's
// answers to fix their order.
class MemberAdminViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        carol = std::make_unique<TestClient>(server, QStringLiteral("carol"));
        group = TestGroups::of(server).create(alice->id(), QStringLiteral("team"), { bob->id(), carol->id() });
    }

    // Without a snack list the view's messages go uncollected; with one, the list has to outlive
    // the view.
    std::unique_ptr<GroupSettingsScreenView> viewOf(TestClient &client, Snacks *snacks = nullptr)
    {
        return settingsViewOf(client, group, snacks);
    }

    QList<QJsonObject> bodiesOf(const QString &path) const { return postedBodies(server, path); }

    // Searches the list the view holds now, without a request, so after an action it shows whether
    // the reload arrived. An unknown id gives an empty object.
    QJsonObject memberEntry(GroupSettingsScreenView &view, qint64 userId) const
    {
        for (const QJsonValue &member : view.members()) {
            if (member.toObject().value(QLatin1String("id")).toInteger() == userId)
                return member.toObject();
        }
        return {};
    }

    TestServer server;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    std::unique_ptr<TestClient> carol;
    qint64 group = 0;
};

TEST_F(MemberAdminViewTest, TheRoleOptionsMarkTheMembersRoleAndSkipRolesWithoutAnId)
{
    // Of these four entries only ids 3 and 4 can be offered: one has no id and the last is no
    // object. With the two built-in choices that makes four options.
    const QJsonArray roles { QJsonObject { { "id", 3 }, { "role_name", "<b>Модератор</b>" }, { "color_hex", "#4caf50" } },
        QJsonObject { { "role_name", "без id" } }, QJsonObject { { "id", 4 }, { "role_name", "Гость" }, { "color_hex", "zz" } },
        QJsonValue(7) };
    struct Case
    {
        const char *name;
        QJsonObject member;
        int selected; // index of the one marked option, -1 for none
    };
    // The options stand in a fixed order: 0 plain member, 1 admin, 2 the role with id 3, 3 the
    // role with id 4. An unknown custom id, 99, marks nothing and does not fall back to plain
    // member.
    const Case cases[] = {
        { "plain member", QJsonObject { { "role", "member" }, { "custom_role_id", QJsonValue() } }, 0 },
        { "no role at all", QJsonObject {}, 0 },
        { "admin", QJsonObject { { "role", "admin" } }, 1 },
        { "custom role, matched by value", QJsonObject { { "role", "member" }, { "custom_role_id", 4.0 } }, 3 },
        { "custom role of another group", QJsonObject { { "role", "member" }, { "custom_role_id", 99 } }, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto options = GroupSettingsScreenView::roleOptions(c.member, roles);
        // An assertion that stops the test, as the indexes used below need all four options.
        ASSERT_EQ(options.size(), 4);
        // Checks every option, so a second mark beside the right one fails too.
        for (int i = 0; i < options.size(); ++i)
            EXPECT_EQ(options.at(i).selected, i == c.selected) << i;
    }
    const auto options = GroupSettingsScreenView::roleOptions(QJsonObject {}, roles);
    // The name is passed on as it was written; its markup is neither removed nor escaped here.
    EXPECT_EQ(options.at(2).title, QStringLiteral("<b>Модератор</b>"));
    EXPECT_EQ(options.at(2).color, QColor(76, 175, 80));
    EXPECT_EQ(options.at(2).customRoleId, 3);
    // A custom role is sent as "member" plus its id, so its option carries that role.
    EXPECT_EQ(options.at(2).role, QStringLiteral("member"));
    EXPECT_EQ(options.at(3).color, QColor(156, 39, 176)) << "a colour that is no hexadecimal text is purple";
    EXPECT_EQ(options.at(1).role, QStringLiteral("admin"));
    EXPECT_EQ(options.at(1).customRoleId, std::nullopt);
}

TEST_F(MemberAdminViewTest, ARoleChangeSendsTheRoleAndItsCustomIdThenReloadsTheMembers)
{
    TestGroups &groups = TestGroups::of(server);
    // The server hands out the id, and the cases below use it instead of a fixed number.
    const qint64 moderator = groups.addRole(group, QStringLiteral("Модератор"), QStringLiteral("#4caf50"),
        QJsonObject { { "can_ban", true } });
    const QString path = QStringLiteral("/groups/%1/change_role").arg(group);
    struct Case
    {
        const char *name;
        QString role;
        std::optional<qint64> customRoleId;
        QJsonValue sentCustomRole;
        QString serverRole;
    };
    // The cases run in order on the same member. The last one matters because Bob then still has
    // the custom role: sending null has to take it away again.
    const Case cases[] = {
        { "Администратор", "admin", std::nullopt, QJsonValue(), "admin" },
        { "a custom role", "member", moderator, QJsonValue(moderator), "member" },
        { "the selected option again", "member", moderator, QJsonValue(moderator), "member" },
        { "Пользователь", "member", std::nullopt, QJsonValue(), "member" },
    };
    Snacks snacks;
    auto view = viewOf(*alice, &snacks);
    runTask(view->loadMembers());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        // The third case sends the very same body as the second, so only the growing count shows
        // that a new request went out.
        const int before = int(bodiesOf(path).size());
        runTask(view->changeMemberRole(bob->id(), c.role, c.customRoleId));
        // Stops the test before last() is called on a list that might be empty.
        ASSERT_EQ(bodiesOf(path).size(), before + 1);
        // The whole body is compared, so custom_role_id has to be present as null when there is no
        // custom role; leaving it out would fail.
        EXPECT_EQ(bodiesOf(path).last(),
            (QJsonObject { { "user_id", bob->id() }, { "role", c.role }, { "custom_role_id", c.sentCustomRole } }));
        EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Роль успешно обновлена"), false } }));
        // The reload is part of the awaited task, so the loading is over by now.
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(groups.role(group, bob->id()), c.serverRole);
        // The list shows the new role after the reload.
        EXPECT_EQ(memberEntry(*view, bob->id()).value("custom_role_id"), c.sentCustomRole);
    }

    // Refusals: the creator's role, a role the group lacks, and Bob without the right.
    auto bobView = viewOf(*bob, &snacks);
    // `view` is borrowed from the unique pointers of the test, which live longer than the table.
    struct Refusal
    {
        const char *name;
        GroupSettingsScreenView *view;
        qint64 userId;
        std::optional<qint64> customRoleId;
    };
    // One refusal for each reason: a target that cannot be changed, a role id the group does not
    // know (moderator + 100), and a caller without the right. The first two come from Alice, so
    // her rights are not the cause.
    const Refusal refusals[] = {
        { "the creator's role", view.get(), alice->id(), std::nullopt },
        { "a role the group does not have", view.get(), carol->id(), moderator + 100 },
        { "no right to manage roles", bobView.get(), carol->id(), std::nullopt },
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        // Both views write into the same list, so it is emptied before each refusal.
        snacks.clear();
        runTask(r.view->changeMemberRole(r.userId, QStringLiteral("member"), r.customRoleId));
        EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
        EXPECT_FALSE(r.view->isLoading()) << "the progress line ends";
    }
    // The refusals left no trace on the server. Carol's entry was never given a custom role, so
    // the key is absent there and not null.
    EXPECT_EQ(groups.role(group, alice->id()), QStringLiteral("creator"));
    EXPECT_EQ(groups.find(group)->members.value(carol->id()).value("custom_role_id"), QJsonValue::Undefined);
}

TEST_F(MemberAdminViewTest, EachMuteButtonSendsItsMinutesAndAMutedMemberCannotPost)
{
    const QString path = QStringLiteral("/groups/%1/mute_member").arg(group);
    Snacks snacks;
    auto view = viewOf(*alice, &snacks);
    // In the order of the buttons: a quarter of an hour, an hour, a day (24 * 60 = 1440), and 0,
    // which lifts the mute.
    const QList<int> minutes { 15, 60, 1440, 0 };
    // The loop indexes both lists with one counter, so their sizes have to agree first.
    ASSERT_EQ(GroupSettingsScreenView::muteChoices().size(), minutes.size());
    for (qsizetype i = 0; i < minutes.size(); ++i) {
        SCOPED_TRACE(GroupSettingsScreenView::muteChoices().at(i).first);
        EXPECT_EQ(GroupSettingsScreenView::muteChoices().at(i).second, minutes.at(i));
        snacks.clear();
        EXPECT_TRUE(runTask(view->muteMember(carol->id(), minutes.at(i))));
        EXPECT_EQ(bodiesOf(path).last(), (QJsonObject { { "user_id", carol->id() }, { "duration_minutes", minutes.at(i) } }));
        EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Успешно"), false } }));
        // Asks the server's record, so the last round shows that 0 really ends the mute set by the
        // round before.
        EXPECT_EQ(TestGroups::of(server).isMuted(group, carol->id()), minutes.at(i) != 0);
    }

    // Muted, Carol's post to the group is refused; unmuted, it goes.
    const auto send = [&] {
        // Reports the outcome as a bool: a refused message surfaces as an exception, which would
        // otherwise end the test.
        SendMessageRequest message;
        message.text = QStringLiteral("привет");
        message.groupId = group;
        try {
            runTask(carol->api().sendMessage(message));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    // The loop ended with 0, so Carol is free to post until this call.
    runTask(view->muteMember(carol->id(), 15));
    EXPECT_FALSE(send());
    // The same message goes through afterwards, which shows that the mute was what stopped it.
    runTask(view->muteMember(carol->id(), 0));
    EXPECT_TRUE(send());

    // A refusal (the creator cannot be muted) is only logged.
    snacks.clear();
    // Starts before the call, because it has to be there when the line is written.
    LogCapture log;
    EXPECT_FALSE(runTask(view->muteMember(alice->id(), 15)));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("GroupSettingsScreenView: mute failed:")));
}

TEST_F(MemberAdminViewTest, ExcludingReloadsTheMembersAndARefusalSaysError)
{
    Snacks snacks;
    auto view = viewOf(*alice, &snacks);
    runTask(view->loadMembers());
    // Alice, Bob and Carol; the count checked after the exclusion builds on this.
    ASSERT_EQ(view->members().size(), 3);
    // excludeMember takes the entry from the list, not a bare id, so the entry has to carry one.
    EXPECT_TRUE(runTask(view->excludeMember(memberEntry(*view, carol->id()))));
    // Checked without waiting: the reload has finished by the time the task returns.
    EXPECT_EQ(view->members().size(), 2);
    EXPECT_FALSE(TestGroups::of(server).isMember(group, carol->id()));
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Успешно"), false } }));

    snacks.clear();
    auto bobView = viewOf(*bob, &snacks);
    // Two ways to fail: Bob has no right to exclude, and an entry without an id names nobody. Each
    // returns false and says so once, hence the two snacks below.
    EXPECT_FALSE(runTask(bobView->excludeMember(QJsonObject { { "id", alice->id() } })));
    EXPECT_FALSE(runTask(bobView->excludeMember(QJsonObject { { "username", "без id" } })));
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true }, { QStringLiteral("Ошибка"), true } }));
}

TEST_F(MemberAdminViewTest, TheAddDialogOffersOnlyUsersWhoAreNotMembers)
{
    const QJsonObject ann { { "id", 10 }, { "username", "ann" } };
    const QJsonObject ben { { "id", 11 }, { "username", "ben" } };
    const QJsonObject cid { { "id", 12 } };
    struct Case
    {
        const char *name;
        QJsonArray users;
        QJsonArray members;
        bool noUsers;
        QStringList rows;
    };
    // noUsers() speaks of the list that came in, not of the rows left over: with every user
    // already a member there are no rows, yet it stays false. In the last case a user without a
    // name keeps an empty row, while one without an id is dropped.
    const Case cases[] = {
        { "no users", {}, { QJsonObject { { "id", 1 } } }, true, {} },
        { "every user a member", { ann, ben }, { QJsonObject { { "id", 11 } }, QJsonObject { { "id", 10 } } }, false, {} },
        // Members in another order and as a floating value still hide by id.
        { "members matched by value", { ann, ben, cid }, { QJsonObject { { "id", 12.0 } }, QJsonObject { { "id", 10 } } },
            false, { "ben" } },
        { "no username, no id", { cid, QJsonObject { { "username", "без id" } } }, {}, false, { "" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model filters in its constructor, so the rows can be read at once.
        AddMembersModel model(c.users, c.members);
        EXPECT_EQ(model.noUsers(), c.noUsers);
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.index(row).data().toString());
        EXPECT_EQ(rows, c.rows);
    }

    // Ticking two and unticking the first leaves the second alone.
    AddMembersModel model({ ann, ben, cid }, {});
    int changes = 0;
    // Connected before the first tick so that all three changes are counted.
    QObject::connect(&model, &AddMembersModel::pickedChanged, [&] { ++changes; });
    model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole);
    // Row 2 is cid, whose id is 12. The pick is kept by id, and it survives the unticking of row
    // 0.
    EXPECT_EQ(model.pickedIds(), QList<qint64> { 12 });
    EXPECT_EQ(model.index(2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Unticking counts as a change as well: two ticks and one untick make three.
    EXPECT_EQ(changes, 3);
}

TEST_F(MemberAdminViewTest, AResolutionSendsTheRequestIdAndReloadsWhatItChanged)
{
    TestGroups &groups = TestGroups::of(server);
    // Dave and Erin have logins but are not in the group, so each can ask to join.
    auto dave = std::make_unique<TestClient>(server, QStringLiteral("dave"));
    auto erin = std::make_unique<TestClient>(server, QStringLiteral("erin"));
    // The returned id belongs to the request and is not the user's id.
    const qint64 daveRequest = groups.fileRequest(group, dave->id());
    const qint64 erinRequest = groups.fileRequest(group, erin->id());
    auto view = viewOf(*alice);
    runTask(view->loadMembers());
    runTask(view->loadJoinRequests());
    // Both requests are needed, as the steps below resolve them one after the other from index 0.
    ASSERT_EQ(view->joinRequests().size(), 2);
    EXPECT_FALSE(view->isRequestsLoading());
    const QString resolve = QStringLiteral("/groups/%1/resolve_request").arg(group);
    const QString members = QStringLiteral("/groups/%1/members").arg(group);

    // Accepting: the request's id under "user_id", then both lists reload.
    int memberLoads = server.requestCount(members);
    // Dave asked first, so his request is at index 0. Once it is resolved and the list reloaded,
    // Erin's moves there.
    runTask(view->resolveRequest(view->joinRequests().at(0).toObject(), true));
    EXPECT_EQ(bodiesOf(resolve).last(), (QJsonObject { { "user_id", daveRequest }, { "accept", true } }));
    // The requests are reloaded within the awaited task, so no wait is needed for them.
    EXPECT_EQ(view->joinRequests().size(), 1);
    // The members' reload is not part of that task and arrives later, hence the wait. Four
    // members: the three of the fixture and Dave.
    ASSERT_TRUE(waitUntil([&] { return view->members().size() == 4; }));
    EXPECT_EQ(server.requestCount(members), memberLoads + 1);

    // Refusing reloads only the requests.
    memberLoads = server.requestCount(members);
    runTask(view->resolveRequest(view->joinRequests().at(0).toObject(), false));
    EXPECT_EQ(bodiesOf(resolve).last(), (QJsonObject { { "user_id", erinRequest }, { "accept", false } }));
    EXPECT_TRUE(view->joinRequests().isEmpty());
    // Gives a stray reload of the members time to go out; counting at once could miss it.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.requestCount(members), memberLoads);
    EXPECT_FALSE(groups.isMember(group, erin->id()));

    // The server knows requests only by their ids: a requester's user id is none.
    const qint64 again = groups.fileRequest(group, erin->id());
    // Shows Erin's new request in the view before the wrong id is tried.
    runTask(view->loadJoinRequests());
    // Puts Erin's user id where the request's id belongs, so the server finds nothing to accept.
    runTask(view->resolveRequest(QJsonObject { { "request_id", erin->id() } }, true));
    EXPECT_FALSE(groups.isMember(group, erin->id()));
    ASSERT_EQ(view->joinRequests().size(), 1) << "a failed resolution shows the request again";
    // The request is the one just filed, with its own id, and not the made-up entry passed in.
    EXPECT_EQ(view->joinRequests().at(0).toObject().value("request_id").toInteger(), again);

    // Names: "User" without a text username.
    EXPECT_EQ(GroupSettingsScreenView::requestName(QJsonObject {}), QStringLiteral("User"));
    // A number is not turned into text: 5 gives "User" and not "5".
    EXPECT_EQ(GroupSettingsScreenView::requestName(QJsonObject { { "username", 5 } }), QStringLiteral("User"));
    EXPECT_EQ(GroupSettingsScreenView::requestName(QJsonObject { { "username", "<i>x</i>" } }), QStringLiteral("<i>x</i>"));
}

TEST_F(MemberAdminViewTest, AnOlderRequestListNeitherReplacesANewerOneNorEndsItsLoading)
{
    TestGroups &groups = TestGroups::of(server);
    auto dave = std::make_unique<TestClient>(server, QStringLiteral("dave"));
    auto erin = std::make_unique<TestClient>(server, QStringLiteral("erin"));
    groups.fileRequest(group, dave->id());
    groups.fileRequest(group, erin->id());
    auto view = viewOf(*alice);
    runTask(view->loadJoinRequests());
    ASSERT_EQ(view->joinRequests().size(), 2);
    // A copy, because both resolutions take their entry from it even if the view's list changes in
    // between.
    const QJsonArray before = view->joinRequests();

    // Accept pressed on both rows: two resolutions, two reloads held.
    server.hold(QStringLiteral("/groups/%1/join_requests").arg(group), "GET");
    // Only the GET of the list is held, so both resolutions reach the server and then stop at
    // their reloads. Neither call waits for the other, as with two quick presses.
    detach(view->resolveRequest(before.at(0).toObject(), true), QStringLiteral("test: dave"));
    detach(view->resolveRequest(before.at(1).toObject(), true), QStringLiteral("test: erin"));
    // Two held requests mean that both reloads are under way before either is answered.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    EXPECT_TRUE(view->isRequestsLoading());

    // The older reload's answer counts for nothing while a newer one runs.
    // Its resolution asks for the members once that answer is in.
    const QString members = QStringLiteral("/groups/%1/members").arg(group);
    // Counted before the release, since the members' request is the sign that the older answer has
    // been handled.
    const int memberLoads = server.requestCount(members);
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(members) == memberLoads + 1; }));
    // Had the older answer been taken, the list would differ from `before`, or the loading would
    // have ended.
    EXPECT_TRUE(view->isRequestsLoading());
    EXPECT_EQ(view->joinRequests(), before);
    // The newer reload has moved to index 0. Its answer counts: it ends the loading and brings the
    // empty list.
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return !view->isRequestsLoading(); }));
    EXPECT_TRUE(view->joinRequests().isEmpty());
    EXPECT_TRUE(groups.isMember(group, dave->id()));
    EXPECT_TRUE(groups.isMember(group, erin->id()));
}

TEST_F(MemberAdminViewTest, JunkRoleAndRequestAnswersGiveEmptyListsAndNoCrash)
{
    auto view = viewOf(*alice);
    const QString roles = QStringLiteral("/groups/%1/roles").arg(group);
    const QString requests = QStringLiteral("/groups/%1/join_requests").arg(group);
    // Each one breaks in its own way: an object where a list belongs, a bare text, null, a list
    // without a single object in it, and text that is no JSON.
    for (const QByteArray &junk : { QByteArray("{\"roles\": []}"), QByteArray("\"text\""), QByteArray("null"),
             QByteArray("[1, \"two\", null]"), QByteArray("{not json") }) {
        SCOPED_TRACE(junk.constData());
        server.answerWith(roles, 200, junk, 1);
        server.answerWith(requests, 200, junk, 1);
        const QJsonArray roleList = runTask(view->loadRoles());
        // No usable role is left, so just the two built-in options remain: plain member and admin.
        EXPECT_EQ(GroupSettingsScreenView::roleOptions(QJsonObject {}, roleList).size(), 2);
        runTask(view->loadJoinRequests());
        EXPECT_FALSE(view->isRequestsLoading());
        // The list may still hold entries such as 1 or "two". Turned into objects they are empty,
        // so they get the fallback name.
        for (const QJsonValue &request : view->joinRequests())
            EXPECT_EQ(GroupSettingsScreenView::requestName(request.toObject()), QStringLiteral("User"));
    }
    // A server error gives an empty list as well; the task does not throw.
    server.answerWith(roles, 500, "{}", 1);
    EXPECT_TRUE(runTask(view->loadRoles()).isEmpty());

    // A request without request_id is not sent.
    Snacks snacks;
    // This view was made without a snack list, so it is connected here, after the junk answers.
    QObject::connect(view.get(), &GroupSettingsScreenView::snackRequested,
        [&](const QString &text, bool error) { snacks.append({ text, error }); });
    const int sent = server.requestCount(QStringLiteral("/groups/%1/resolve_request").arg(group));
    runTask(view->resolveRequest(QJsonObject { { "username", "x" } }, true));
    // The count has not moved: the entry is turned down before a request is made.
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/%1/resolve_request").arg(group)), sent);
    EXPECT_EQ(snacks, (Snacks { { QStringLiteral("Ошибка"), true } }));
}

} // namespace
