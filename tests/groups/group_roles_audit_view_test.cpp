// The roles and audit log sheets' state against the test server: colours as
// written and read, row texts, the icons of the log, loads that overlap, and
// answers of the wrong shape.
#include "core/async/detach.h"
#include "core/ui/theme/material_icons.h"
#include "groups/group_audit_log_screen_view.h"
#include "groups/group_roles_screen_view.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace {

// What the view logs when an older load's answer arrives after a newer load began.
const QString kDropped = QStringLiteral("dropped the answer of an older load");

// Gives each test a fresh server with one user, alice, and a group she created. Being the creator,
// she may manage roles and read the log, so a refusal in a test has to come from an answer
// arranged there.
class GroupRolesAuditViewTest : public ::testing::Test
{
protected:
    // The order matters: the client is built on a running server, and the group needs alice's id
    // as its creator.
    void SetUp() override
    {
        server.start();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        group = TestGroups::of(server).create(alice->id(), QStringLiteral("team"));
    }

    // Reads the names from the server's own data and not through the view, so a test can tell a
    // change that reached the server from one only shown. The cast is needed because the method is
    // const.
    QStringList serverRoleNames() const
    {
        QStringList names;
        for (const QJsonValue &role : TestGroups::of(const_cast<TestServer &>(server)).find(group)->customRoles)
            names.append(role.toObject().value(QLatin1String("role_name")).toString());
        return names;
    }

    static QStringList namesOf(const GroupRolesScreenView &view)
    {
        QStringList names;
        for (const QJsonValue &role : view.roles())
            names.append(GroupRolesScreenView::nameOf(role.toObject()));
        return names;
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client was built with a reference to this server.
    TestServer server;
    std::unique_ptr<TestClient> alice;
    qint64 group = 0;
};

TEST(GroupRoleColorTest, ColoursAreWrittenLowerCaseAndReadWithEachHashAsOpaqueAlpha)
{
    const QColor orange = GroupRolesScreenView::swatches().at(4);
    EXPECT_EQ(GroupRolesScreenView::colorHex(orange), QStringLiteral("#ff9800"));
    EXPECT_EQ(GroupRolesScreenView::colorHex(GroupRolesScreenView::swatches().at(0)), QStringLiteral("#9c27b0"));

    // The colour expected whenever a value cannot be read as one. It is the same purple as the
    // first swatch.
    const QColor purple(0x9c, 0x27, 0xb0);
    struct Case
    {
        const char *name;
        QJsonValue value;
        QRgb argb;
    };
    // The expected values follow from replacing each hash with ff and reading the result as a
    // hexadecimal ARGB number. "#ff9800" becomes ffff9800, which is opaque. "9c27b0" has no hash,
    // so its alpha is 00. "##123456" becomes ffff123456, whose low 32 bits are ff123456. The
    // number 16750592 equals 0xff9800 but still gives purple, since only text is read.
    const Case cases[] = {
        { "the orange swatch's text", QStringLiteral("#ff9800"), 0xffff9800 },
        { "upper-case digits", QStringLiteral("#FF9800"), 0xffff9800 },
        { "six digits without a hash: transparent", QStringLiteral("9c27b0"), 0x009c27b0 },
        { "eight digits without a hash keep their alpha", QStringLiteral("809c27b0"), 0x809c27b0 },
        { "two hashes: only the low 32 bits are a colour", QStringLiteral("##123456"), 0xff123456 },
        { "absent", QJsonValue(QJsonValue::Undefined), purple.rgba() },
        { "null", QJsonValue(), purple.rgba() },
        { "a number", 16750592, purple.rgba() },
        { "not hexadecimal", QStringLiteral("#orange"), purple.rgba() },
        { "empty", QString(), purple.rgba() },
        { "too long for any number", QStringLiteral("#ffffffffffffffffff"), purple.rgba() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupRolesScreenView::readColor(c.value).rgba(), c.argb) << c.name;
}

TEST(GroupRoleRowTest, TheSubtitleSaysYesOnlyForJsonTrue)
{
    struct Case
    {
        QJsonObject role;
        const char *subtitle;
    };
    // The third case holds values that a loose conversion would take for true: the number 1 and
    // the text "true". Both must read as "Нет", and so must a right that is absent.
    const Case cases[] = {
        { { { "can_ban", true }, { "can_stream", false } }, "Ban: Да | Stream: Нет" },
        { { { "can_ban", false }, { "can_stream", true } }, "Ban: Нет | Stream: Да" },
        { { { "can_ban", 1 }, { "can_stream", "true" } }, "Ban: Нет | Stream: Нет" },
        { {}, "Ban: Нет | Stream: Нет" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupRolesScreenView::subtitleOf(c.role), QString::fromUtf8(c.subtitle)) << c.subtitle;
    // A name that is not text gives an empty string, not "7". Markup in a name comes back
    // unchanged.
    EXPECT_EQ(GroupRolesScreenView::nameOf({ { "role_name", 7 } }), QString());
    EXPECT_EQ(GroupRolesScreenView::nameOf({ { "role_name", "<b>VIP</b>" } }), QStringLiteral("<b>VIP</b>"));
}

TEST(GroupRoleRowTest, TheBodyHasTheTrimmedNameTheColourAndFiveBooleans)
{
    GroupRoleDraft draft;
    draft.name = QStringLiteral("  VIP  ");
    draft.color = GroupRolesScreenView::swatches().at(4);
    // right() hands out a reference into the draft, so the assignment changes the draft itself.
    draft.right(QStringLiteral("can_ban")) = true;
    draft.right(QStringLiteral("can_pin")) = true;
    // The three rights the draft never touched are expected as false, not left out, so the body
    // has the same seven fields whatever was chosen.
    const QJsonObject expected { { "role_name", "VIP" }, { "color_hex", "#ff9800" }, { "can_ban", true },
        { "can_delete_messages", false }, { "can_stream", false }, { "can_edit_info", false }, { "can_pin", true } };
    EXPECT_EQ(GroupRolesScreenView::roleBody(draft), expected);
    // An unknown name throws instead of adding a field, so a misspelt right cannot slip into the
    // body unnoticed.
    EXPECT_THROW(draft.right(QStringLiteral("can_manage_roles")), std::invalid_argument);
}

TEST(GroupAuditLogRowTest, EachActionHasItsIconComparedWithItsLetterCase)
{
    // The last three cases miss by letter case, by a trailing space and by being empty. They must
    // fall back to the history icon, which shows that the type is compared as it stands, without
    // trimming or folding.
    const QList<QPair<const char *, char16_t>> cases {
        { "group_created", MaterialIcons::groupAdd },
        { "member_joined", MaterialIcons::personAdd },
        { "member_left", MaterialIcons::logout },
        { "member_kicked", MaterialIcons::personRemove },
        { "mute_member", MaterialIcons::volumeOff },
        { "change_role", MaterialIcons::manageAccounts },
        { "update_info", MaterialIcons::edit },
        { "update_avatar", MaterialIcons::addPhotoAlternate },
        { "create_topic", MaterialIcons::topic },
        { "delete_topic", MaterialIcons::deleteIcon },
        { "Group_Created", MaterialIcons::history },
        { "group_created ", MaterialIcons::history },
        { "", MaterialIcons::history },
    };
    for (const auto &[type, icon] : cases)
        EXPECT_EQ(GroupAuditLogScreenView::iconFor(QString::fromLatin1(type)), icon) << type;
}

TEST(GroupAuditLogRowTest, TheLineAndTimeAreBuiltFromPlainText)
{
    using Style = GroupAuditLogScreenView::TitleRun::Style;
    struct Case
    {
        const char *name;
        QJsonObject entry;
        const char *line;
        std::optional<QString> time;
    };
    // A null actor reads as "Система", and a null target drops the "над" part. For the time, the
    // first T becomes a space and the text ends before the first dot: "T1.2.3T" turns into "
    // 1.2.3T" and then " 1". A created_at that is not text gives no time at all.
    const Case cases[] = {
        { "the system with no target", { { "action_type", "group_created" }, { "actor_name", QJsonValue() },
              { "created_at", "2024-05-01T12:34:56.789" } },
            "Система выполнил(а) group_created", QStringLiteral("2024-05-01 12:34:56") },
        { "an actor and a target, time without a fraction",
            { { "action_type", "member_kicked" }, { "actor_name", "alice" }, { "target_name", "bob" },
                { "created_at", "2024-05-01T12:34:56" } },
            "alice выполнил(а) member_kicked над bob", QStringLiteral("2024-05-01 12:34:56") },
        { "a null target is none", { { "action_type", "x" }, { "actor_name", "a" }, { "target_name", QJsonValue() } },
            "a выполнил(а) x", std::nullopt },
        { "no action type and no time", { { "actor_name", "a" }, { "created_at", 5 } }, "a выполнил(а) ",
            std::nullopt },
        { "only the first T and the first dot count", { { "action_type", "x" }, { "created_at", "T1.2.3T" } },
            "Система выполнил(а) x", QStringLiteral(" 1") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GroupAuditLogScreenView::titleText(c.entry), QString::fromUtf8(c.line)) << c.name;
        EXPECT_EQ(GroupAuditLogScreenView::timeText(c.entry), c.time) << c.name;
    }
    // Markup stays text, in its own run: the painter draws it as it is.
    const QJsonObject markup { { "action_type", "<i>x</i>" }, { "actor_name", "<img src=\"http://x/a.png\">" } };
    const QList<GroupAuditLogScreenView::TitleRun> runs = GroupAuditLogScreenView::titleRuns(markup);
    // Without a target the line has three runs: the actor, the words between, and the action type.
    // A target would change the count.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs.at(0), (GroupAuditLogScreenView::TitleRun { "<img src=\"http://x/a.png\">", Style::name }));
    EXPECT_EQ(runs.at(2), (GroupAuditLogScreenView::TitleRun { "<i>x</i>", Style::action }));
}

TEST_F(GroupRolesAuditViewTest, RolesAreCreatedAndDeletedAndEachChangeReloadsTheList)
{
    GroupRolesScreenView view(*alice->context, group);
    // A new view already counts as loading before any request is made, so an empty list is not
    // taken for a finished answer.
    EXPECT_TRUE(view.isLoading());
    runTask(view.loadRoles());
    EXPECT_FALSE(view.isLoading());
    EXPECT_TRUE(view.roles().isEmpty());

    GroupRoleDraft draft;
    runTask(view.saveRole(draft));
    // The one request is the load above. Creating a role uses the same path, so a request sent for
    // the empty name, or a reload after it, would raise the count to 2.
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/%1/roles").arg(group)), 1) << "an empty name sends nothing";

    draft.name = QStringLiteral(" VIP ");
    draft.right(QStringLiteral("can_stream")) = true;
    runTask(view.saveRole(draft));
    // No load is called here: saveRole fetches the list again before its task ends. The name
    // arrives trimmed.
    EXPECT_EQ(namesOf(view), QStringList { "VIP" });
    EXPECT_EQ(GroupRolesScreenView::subtitleOf(view.roles().at(0).toObject()), QStringLiteral("Ban: Нет | Stream: Да"));

    runTask(view.deleteRole(view.roles().at(0).toObject()));
    EXPECT_TRUE(view.roles().isEmpty());
    EXPECT_TRUE(serverRoleNames().isEmpty());
    EXPECT_FALSE(view.isLoading());
}

TEST_F(GroupRolesAuditViewTest, FailuresEndTheLoadingAndKeepTheList)
{
    // Put on the server directly, so that the view has a list to lose when the requests below
    // fail.
    TestGroups::of(server).addRole(group, QStringLiteral("VIP"), QStringLiteral("#ff9800"));
    GroupRolesScreenView view(*alice->context, group);
    runTask(view.loadRoles());
    ASSERT_EQ(namesOf(view), QStringList { "VIP" });

    const QString roles = QStringLiteral("/groups/%1/roles").arg(group);
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<QCoro::Task<void>()> act;
    };
    // Each case arranges one bad answer, limited to the HTTP method it is meant for. Listing and
    // creating share a path, so without the method a save's failure could be spent on a load.
    const Case cases[] = {
        { "a failing save", [&] { server.answerWith(roles, 500, "{}", 1, "POST"); },
            [&] {
                GroupRoleDraft d;
                d.name = QStringLiteral("x");
                return view.saveRole(d);
            } },
        { "a failing delete", [&] { server.answerWith(roles + QStringLiteral("/<role>"), 500, "{}", 1, "DELETE"); },
            [&] { return view.deleteRole(view.roles().at(0).toObject()); } },
        { "a failing load", [&] { server.answerWith(roles, 500, "{}", 1, "GET"); }, [&] { return view.loadRoles(); } },
        { "an answer that is no list", [&] { server.answerWithJson(roles, 200, QJsonObject { { "id", 1 } }, 1, "GET"); },
            [&] { return view.loadRoles(); } },
    };
    for (const Case &c : cases) {
        c.arrange();
        runTask(c.act());
        EXPECT_FALSE(view.isLoading()) << c.name;
        EXPECT_EQ(namesOf(view), QStringList { "VIP" }) << c.name;
        // Removes an arranged answer that was not used up, which would otherwise reach the next
        // case.
        server.clearControls();
    }

    // Elements that are no object are left out; the rest is shown.
    server.answerWithJson(roles, 200, QJsonArray { 1, "x", QJsonValue(), QJsonObject { { "role_name", "ok" } } }, 1);
    // This load succeeds, so its list replaces the kept "VIP". Of the four elements only the last
    // is an object.
    runTask(view.loadRoles());
    EXPECT_EQ(namesOf(view), QStringList { "ok" });
    // A role without an id cannot name a path: nothing is sent.
    const int deletes = server.requestCount(roles + QStringLiteral("/1"));
    runTask(view.deleteRole(QJsonObject { { "role_name", "ok" } }));
    EXPECT_EQ(server.requestCount(roles + QStringLiteral("/1")), deletes);
    EXPECT_FALSE(view.isLoading());
}

TEST_F(GroupRolesAuditViewTest, AReloadThatBeganBeforeALaterDeleteNeverBringsItsRoleBack)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 first = groups.addRole(group, QStringLiteral("first"), QStringLiteral("#ff9800"));
    const qint64 second = groups.addRole(group, QStringLiteral("second"), QStringLiteral("#2196f3"));
    GroupRolesScreenView view(*alice->context, group);
    runTask(view.loadRoles());
    ASSERT_EQ(namesOf(view), (QStringList { "first", "second" }));

    // Two quick deletes; each one's reload is held at the server.
    server.hold(QStringLiteral("/groups/%1/roles").arg(group), "GET");
    detach(view.deleteRole(view.roles().at(0).toObject()), QStringLiteral("test: delete first"));
    // Waiting here fixes the order. The first delete's reload becomes held request 0 before the
    // second delete starts, and the second one's becomes request 1.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Index 1 is still "second", because the reload that would shorten the view's list is being
    // held.
    detach(view.deleteRole(view.roles().at(1).toObject()), QStringLiteral("test: delete second"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    ASSERT_TRUE(serverRoleNames().isEmpty());

    // The newer reload answers first and ends the loading.
    server.releaseHeld(1);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_TRUE(view.roles().isEmpty());

    // The older one answers last with what the server held before the second
    // delete: that list must not come back.
    groups.addRole(group, QStringLiteral("second"), QStringLiteral("#2196f3"));
    const LogCapture log;
    server.releaseHeld(0);
    // Waits for either outcome, the dropped answer in the log or the role back in the list, so a
    // wrong view fails at the check below and not by running out of time.
    ASSERT_TRUE(waitUntil([&] { return log.contains(kDropped) || !view.roles().isEmpty(); }));
    EXPECT_TRUE(view.roles().isEmpty());
    Q_UNUSED(first);
    Q_UNUSED(second);
}

TEST_F(GroupRolesAuditViewTest, OnlyTheNewestReloadEndsTheLoading)
{
    // Two loads overlap and are answered in the order they began. The first answer is out of date
    // by then and must not clear the loading state that now belongs to the second.
    GroupRolesScreenView view(*alice->context, group);
    server.hold(QStringLiteral("/groups/%1/roles").arg(group), "GET");
    detach(view.loadRoles(), QStringLiteral("test: first load"));
    detach(view.loadRoles(), QStringLiteral("test: second load"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    const LogCapture log;
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return log.contains(kDropped) || !view.isLoading(); }));
    EXPECT_TRUE(view.isLoading());
    // Index 0 again: with the first request released, the newer one has moved to the front of the
    // held requests.
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
}

TEST_F(GroupRolesAuditViewTest, TheLogComesNewestFirstAndAFailureShowsAnEmptyLog)
{
    TestGroups &groups = TestGroups::of(server);
    groups.log(group, QStringLiteral("update_info"), alice->id());
    GroupAuditLogScreenView view(*alice->context, group);
    EXPECT_TRUE(view.isLoading());
    runTask(view.load());
    EXPECT_FALSE(view.isLoading());
    // Two entries, because creating the group in SetUp already logged group_created. The newer
    // update_info must stand at index 0.
    ASSERT_EQ(view.entries().size(), 2);
    EXPECT_EQ(GroupAuditLogScreenView::titleText(view.entries().at(0).toObject()),
        QStringLiteral("alice выполнил(а) update_info"));
    EXPECT_EQ(GroupAuditLogScreenView::actionTypeOf(view.entries().at(1).toObject()), QStringLiteral("group_created"));

    const QString path = QStringLiteral("/groups/%1/audit_logs").arg(group);
    const QList<QPair<const char *, std::function<void()>>> failures {
        { "a server error", [&] { server.answerWith(path, 500, "{}", 1); } },
        { "an answer that is no list", [&] { server.answerWithJson(path, 200, QJsonObject {}, 1); } },
        { "no right to read it", [&] { server.answerWith(path, 403, "{\"error\":\"no_rights\"}", 1); } },
    };
    for (const auto &[name, arrange] : failures) {
        arrange();
        // A new view for each failure, so the list is empty because of that failure and holds
        // nothing from an earlier load.
        GroupAuditLogScreenView failed(*alice->context, group);
        runTask(failed.load());
        EXPECT_FALSE(failed.isLoading()) << name;
        EXPECT_TRUE(failed.entries().isEmpty()) << name;
        server.clearControls();
    }

    // Junk elements are left out, odd entries kept.
    groups.addAuditEntry(group, 42);
    groups.addAuditEntry(group, QJsonObject { { "action_type", 3 }, { "created_at", QJsonValue() } });
    GroupAuditLogScreenView junk(*alice->context, group);
    runTask(junk.load());
    // The two real entries and the odd object; the bare 42 is gone. The object was added last, so
    // it comes first.
    ASSERT_EQ(junk.entries().size(), 3);
    const QJsonObject odd = junk.entries().at(0).toObject();
    // The action type 3 is not text and reads as empty, which leaves the line open at its end and
    // selects the history icon. With no actor named, the line starts with the system.
    EXPECT_EQ(GroupAuditLogScreenView::titleText(odd), QStringLiteral("Система выполнил(а) "));
    EXPECT_EQ(GroupAuditLogScreenView::iconFor(GroupAuditLogScreenView::actionTypeOf(odd)), MaterialIcons::history);
    EXPECT_FALSE(GroupAuditLogScreenView::timeText(odd).has_value());
}

TEST_F(GroupRolesAuditViewTest, OnlyTheCreatorOrTheRolesRightManagesRoles)
{
    auto bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
    TestGroups &groups = TestGroups::of(server);
    groups.addMember(group, bob->id());
    const qint64 role = groups.addRole(group, QStringLiteral("VIP"), QStringLiteral("#ff9800"));
    // Bob holds the VIP role, but nothing here lets him manage roles. Merely having a role must
    // not be enough for the three calls below.
    groups.setMemberFields(group, bob->id(),
        { { "custom_role_id", role }, { "custom_role_name", "VIP" }, { "custom_role_color", "#ff9800" } });
    const QJsonObject body { { "role_name", "x" }, { "color_hex", "#ffffff" } };
    EXPECT_THROW(runTask(bob->api().createGroupRole(group, body)), ApiError);
    EXPECT_THROW(runTask(bob->api().deleteGroupRole(group, role)), ApiError);
    EXPECT_THROW(runTask(bob->api().getGroupAuditLog(group)), ApiError);

    // The right is set on bob's own member entry. The delete refused above now succeeds with the
    // same arguments, so the refusal was about the right and not the request.
    groups.setMemberFields(group, bob->id(), { { "can_manage_roles", true } });
    runTask(bob->api().deleteGroupRole(group, role));
    EXPECT_TRUE(serverRoleNames().isEmpty());
    // The role's member keeps no role.
    EXPECT_TRUE(groups.find(group)->members.value(bob->id()).value("custom_role_id").isUndefined());
    // Bob still has the right, but the role is already gone, so a second delete is an error and
    // not a silent success.
    EXPECT_THROW(runTask(bob->api().deleteGroupRole(group, role)), ApiError);
    runTask(bob->api().createGroupRole(group, body));
    EXPECT_EQ(serverRoleNames(), QStringList { "x" });
}

} // namespace
