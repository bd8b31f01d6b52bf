// Member administration on the group settings page, offscreen with real
// clicks against the test server: the rights sheet and role changes, the
// mute and exclude dialogs, the add dialog and the join requests dialog.
#include "core/app/locale_provider.h"
#include "groups/add_members_model.h"
#include "groups/group_view_support.h"
#include "groups/ui/add_members_dialog.h"
#include "groups/ui/group_settings_fixture.h"
#include "support/log_capture.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using Action = GroupMemberDelegate::Action;

// Adds the steps the tests below share: click a member's action, wait for the overlay it opens,
// and wait for that overlay to go. Overlays are searched from the navigator's host, not from the
// settings page.
class MemberAdminScreenTest : public GroupSettingsScreenTest
{
protected:
    // A failed ASSERT leaves only this helper, not the calling test. The test then goes on and
    // fails again when the expected overlay does not come.
    void clickAction(GroupSettingsScreen *screen, qint64 userId, Action action)
    {
        ASSERT_TRUE(clickMemberAction(screen, userId, action));
    }

    // Returns null when there is no such child. A hidden child is found too, so a caller that
    // cares must ask for isVisible() itself.
    template <class T = QWidget> T *overlayChild(const char *name) const
    {
        return navigator()->host()->findChild<T *>(QLatin1String(name));
    }

    // Waits for the overlay to show and then for the animations to end, so that later clicks hit
    // widgets at their final place. It uses EXPECT because it returns a value; after a timeout the
    // result can be null.
    QWidget *waitForOverlay(const char *name)
    {
        QWidget *found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = overlayChild(name)) && found->isVisible(); })) << name;
        EXPECT_TRUE(waitForAnimations());
        return found;
    }

    // Gone means no longer in the widget tree: an overlay that is merely hidden still counts as
    // present.
    bool overlayGone(const char *name)
    {
        return waitUntil([&] { return !overlayChild(name); });
    }

    QList<QJsonObject> bodiesOf(const QString &path) const { return postedBodies(server, path); }

    // Lists the options in child order and marks the selected one with a star, so one comparison
    // covers titles, order and selection. A selected administrator option reads "Администратор*".
    QStringList roleTitles(QWidget *sheet) const
    {
        QStringList titles;
        for (QWidget *option : sheet->findChildren<QWidget *>(QStringLiteral("roleOption")))
            titles.append(option->accessibleName() + (option->property("selected").toBool() ? "*" : ""));
        return titles;
    }
};

// Follows one sheet through loading, a successful change, a refused change and the way to the
// roles screen. Carol starts with a custom role, is an administrator after the first change, and
// stays one after the refusal.
TEST_F(MemberAdminScreenTest, TheRightsSheetLoadsTheRolesOnceAndChangesTheRole)
{
    TestGroups &groups = TestGroups::of(server);
    const QString rolesPath = QStringLiteral("/groups/%1/roles").arg(group);
    // The markup in the name is deliberate: it must come out as literal characters in the option's
    // title further down.
    const qint64 moderator = groups.addRole(group, QStringLiteral("<b>Модератор</b>"), QStringLiteral("#4caf50"));
    // This colour has no leading "#", unlike the first; the role must be listed all the same.
    groups.addRole(group, QStringLiteral("Гость"), QStringLiteral("ff9800"));
    // Set before the page opens, so that the first load of the members already carries Carol's
    // custom role.
    groups.setMemberFields(group, carol.id, QJsonObject { { "custom_role_id", moderator },
        { "custom_role_name", "<b>Модератор</b>" }, { "custom_role_color", "#4caf50" } });
    GroupSettingsScreen *screen = open();

    // While the list loads: the ring, and one request however often it rebuilds.
    server.hold(rolesPath);
    clickAction(screen, carol.id, Action::rights);
    QWidget *sheet = waitForOverlay("rightsSheet");
    ASSERT_NE(sheet, nullptr);
    // Once the request is held, the sheet is certain to be in its loading state, and the checks
    // that follow can't race with the answer.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("rolesProgress")));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("rightsTitle"))->text(), QStringLiteral("Права: carol"));
    // Neither built-in role has a star: Carol's selected role is a custom one, which is not listed
    // until the answer comes.
    EXPECT_EQ(roleTitles(sheet), (QStringList { "Пользователь", "Администратор" }));
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("manageRolesButton")));
    // Lifts the hold for later requests; the one already held is then let go by its own call.
    server.clearControls();
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return !sheet->findChild<QWidget *>(QStringLiteral("rolesProgress")); }));
    EXPECT_EQ(roleTitles(sheet), (QStringList { "Пользователь", "Администратор", "<b>Модератор</b>*", "Гость" }));
    // Counted after the sheet has rebuilt with the loaded roles, so a rebuild that asked again
    // would make this 2.
    EXPECT_EQ(server.requestCount(rolesPath), 1);
    const auto *label = sheet->findChild<QLabel *>(QStringLiteral("rightsTitle"));
    // The title contains the member's name, and plain text keeps any markup in a name from being
    // rendered.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // "Администратор": the sheet closes first, then the change goes.
    QWidget *admin = sheet->findChildren<QWidget *>(QStringLiteral("roleOption")).at(1);
    // Index 1 is the administrator option in the order checked above: the two built-in roles
    // first, then the custom ones.
    QTest::mouseClick(admin, Qt::LeftButton, {}, admin->rect().center());
    ASSERT_TRUE(overlayGone("rightsSheet"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Роль успешно обновлена"); }));
    // The whole body is compared, so an extra key would fail. Choosing a built-in role sends
    // custom_role_id as an explicit null rather than leaving it out.
    EXPECT_EQ(bodiesOf(QStringLiteral("/groups/%1/change_role").arg(group)).last(),
        (QJsonObject { { "user_id", carol.id }, { "role", "admin" }, { "custom_role_id", QJsonValue() } }));
    EXPECT_EQ(groups.role(group, carol.id), QStringLiteral("admin"));
    EXPECT_FALSE(shown(screen, "loadingLine"));

    // A refused change: red "error", and the progress line ends.
    server.answerWithJson(QStringLiteral("/groups/%1/change_role").arg(group), 403, QJsonObject { { "error", "no" } }, 1);
    clickAction(screen, carol.id, Action::rights);
    sheet = waitForOverlay("rightsSheet");
    // Four options are the two built-in roles plus the two added above, so the custom roles have
    // arrived and index 3 can be used.
    ASSERT_TRUE(waitUntil([&] { return roleTitles(sheet).size() == 4; }));
    // The star has moved from the custom role to the administrator, so the page has taken over the
    // earlier change.
    EXPECT_EQ(roleTitles(sheet).at(1), QStringLiteral("Администратор*"));
    QWidget *guest = sheet->findChildren<QWidget *>(QStringLiteral("roleOption")).at(3);
    QTest::mouseClick(guest, Qt::LeftButton, {}, guest->rect().center());
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Ошибка"); }));
    // Checks the view's state and the visible line together, because the line could stay on screen
    // after the loading has ended.
    EXPECT_TRUE(waitUntil([&] { return !screen->view().isLoading() && !shown(screen, "loadingLine"); }));

    // "Управление ролями" opens the roles screen; its closing reloads the members.
    clickAction(screen, carol.id, Action::rights);
    sheet = waitForOverlay("rightsSheet");
    // Taken before the roles screen opens, so that the two later counts show which moment causes
    // the reload.
    const int loads = server.requestCount(QStringLiteral("/groups/%1/members").arg(group));
    QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("manageRolesButton")), Qt::LeftButton);
    ASSERT_TRUE(overlayGone("rightsSheet"));
    ASSERT_TRUE(waitUntil([&] { return !navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(navigator()->overlays().last()->objectName(), QStringLiteral("GroupRolesScreen"));
    ASSERT_TRUE(waitForAnimations());
    // Still the old count while the roles screen is open: opening it must not reload the members.
    // The wait for the animations gives a stray request time to show up.
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/%1/members").arg(group)), loads);
    navigator()->pop();
    // Exactly one more load after the pop; a second reload arriving at once would make the
    // comparison fail.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/groups/%1/members").arg(group)) == loads + 1; }));
}

// An empty list, a server error and a malformed answer must all end in the same text with the
// built-in roles still offered. The second half opens the sheet as a member who was given
// can_manage_roles.
TEST_F(MemberAdminScreenTest, TheSheetSaysSoWhenThereAreNoRolesAndOnlyRoleManagersSeeTheWayToThem)
{
    const QString rolesPath = QStringLiteral("/groups/%1/roles").arg(group);
    struct Case
    {
        const char *name;
        // Runs before the sheet opens, since opening it is what sends the request for the roles.
        std::function<void()> arrange;
    };
    // The first case needs no arranging, as this test adds no roles to the group. The others
    // replace a single answer each, so nothing carries over into the next case.
    const Case cases[] = {
        { "no roles", [] {} },
        { "a failing request", [&] { server.answerWith(rolesPath, 500, "{}", 1); } },
        { "an answer that is no list", [&] { server.answerWith(rolesPath, 200, "{\"roles\": 1}", 1); } },
    };
    GroupSettingsScreen *screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        clickAction(screen, carol.id, Action::rights);
        QWidget *sheet = waitForOverlay("rightsSheet");
        ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QWidget *>(QStringLiteral("noRolesText")); }));
        // Carol holds the plain user role here, so the star is on the first option.
        EXPECT_EQ(roleTitles(sheet), (QStringList { "Пользователь*", "Администратор" }));
        // Leaves the sheet without choosing anything, and the next case starts only once it is
        // gone.
        navigator()->pop();
        ASSERT_TRUE(overlayGone("rightsSheet"));
    }

    // A member given can_manage_roles reaches the sheet and the roles screen.
    TestGroups::of(server).setMemberFields(group, bob->id(), QJsonObject { { "can_manage_roles", true } });
    // A fresh window for Bob's session, so nothing from the page opened before can be mistaken for
    // his.
    openWindow();
    signIn(bob->user);
    screen = open();
    clickAction(screen, carol.id, Action::rights);
    QWidget *sheet = waitForOverlay("rightsSheet");
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("manageRolesButton")));
    navigator()->pop();
}

// Success closes the dialog and shows a message. Failure leaves it open and tells only the log, so
// the two halves need different signals to wait for.
TEST_F(MemberAdminScreenTest, MuteClosesOnSuccessAndStaysSilentlyOpenOnFailure)
{
    GroupSettingsScreen *screen = open();
    clickAction(screen, carol.id, Action::mute);
    QWidget *dialog = waitForOverlay("muteDialog");
    // Collects every button in the dialog, so an additional or reordered one fails the comparison.
    QStringList buttons;
    for (auto *button : dialog->findChildren<QAbstractButton *>())
        buttons.append(button->text());
    EXPECT_EQ(buttons, (QStringList { "15 Минут", "1 Час", "24 Часа", "Размутить" }));
    click(dialog->findChild<QWidget *>(QStringLiteral("mute_1h")));
    ASSERT_TRUE(overlayGone("muteDialog"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Успешно"); }));
    EXPECT_TRUE(TestGroups::of(server).isMuted(group, carol.id));

    // The new window starts without the success message of the first half; otherwise the later
    // check for an empty message could read the old one.
    openWindow();
    screen = open();
    // No count is given, so every such request fails until the controls are cleared below.
    server.answerWith(QStringLiteral("/groups/%1/mute_member").arg(group), 500, "{}");
    clickAction(screen, carol.id, Action::mute);
    dialog = waitForOverlay("muteDialog");
    // Must exist before the click, or the logged failure could be missed.
    LogCapture log;
    click(dialog->findChild<QWidget *>(QStringLiteral("unmute")));
    // A failed mute changes nothing on screen, so the log line is the only event to wait for.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("GroupSettingsScreenView: mute failed:")); }));
    // Lets work already queued run first; a dialog that closed a little late would otherwise pass
    // the next check.
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(overlayChild("muteDialog"));
    EXPECT_EQ(snack(), QString());
    // Carol is still muted from the first half, which shows that the failed unmute did not reach
    // the group.
    EXPECT_TRUE(TestGroups::of(server).isMuted(group, carol.id));
    server.clearControls();
    navigator()->pop();
    ASSERT_TRUE(overlayGone("muteDialog"));
}

// Goes through the dialog twice: cancelling must send nothing, confirming must remove the member
// and refresh the page.
TEST_F(MemberAdminScreenTest, ExcludingAsksFirstAndReloadsTheMembers)
{
    GroupSettingsScreen *screen = open();
    const QString removePath = QStringLiteral("/groups/remove_member");
    clickAction(screen, carol.id, Action::exclude);
    QWidget *dialog = waitForOverlay("excludeMemberDialog");
    QStringList texts;
    for (auto *label : dialog->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Вы уверены, что хотите исключить этого участника? (carol)?")));
    click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    ASSERT_TRUE(overlayGone("excludeMemberDialog"));
    // Checked after the dialog has gone, so a request sent on closing would be counted as well.
    EXPECT_EQ(server.requestCount(removePath), 0);

    clickAction(screen, carol.id, Action::exclude);
    dialog = waitForOverlay("excludeMemberDialog");
    click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Успешно"); }));
    // Read without a wait: the member list must already be reloaded when the success message
    // appears. Three members have become two.
    EXPECT_EQ(screen->view().members().size(), 2);
    // A member without a row gives a rectangle with no height.
    EXPECT_LT(rowOf(screen, carol.id).height(), 1);
    EXPECT_FALSE(TestGroups::of(server).isMember(group, carol.id));
}

// Ticks are kept in the dialog's model, not in the request, so after a refusal the same selection
// can be sent again with one click.
TEST_F(MemberAdminScreenTest, AddingTicksUsersAndARefusalKeepsTheTicks)
{
    // Created before the page opens, so that she is among the users the dialog can offer.
    auto erin = server.createUser(QStringLiteral("erin"));
    GroupSettingsScreen *screen = open();
    click(child(screen, "addMembersRow"));
    auto *dialog = static_cast<AddMembersDialog *>(waitForOverlay("addMembersDialog"));
    ASSERT_NE(dialog->list(), nullptr);
    // Bob and Carol are members: Dave and Erin are offered.
    QStringList rows;
    for (int i = 0; i < dialog->model()->rowCount(); ++i)
        rows.append(dialog->model()->index(i).data().toString());
    EXPECT_EQ(rows, (QStringList { "dave", "erin" }));
    auto *add = dialog->findChild<QAbstractButton *>(QStringLiteral("addPicked"));
    EXPECT_EQ(add->text(), QStringLiteral("Добавить"));
    // With nobody ticked there is nothing to send, so the button starts disabled.
    EXPECT_FALSE(add->isEnabled());
    // visualRect() is in viewport coordinates, so the click goes to the viewport rather than to
    // the list itself.
    const auto tick = [&](int row) {
        const QRect rect = dialog->list()->visualRect(dialog->model()->index(row));
        QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // Dave on, Erin on, Dave off again: a second click removes a tick, and only Erin in row 1 is
    // left.
    tick(0);
    tick(1);
    tick(0);
    ASSERT_EQ(dialog->model()->pickedIds(), QList<qint64> { erin.id });
    EXPECT_TRUE(add->isEnabled());

    // The last argument limits the refusal to one request, so the second click below reaches the
    // real handler.
    server.answerWithJson(QStringLiteral("/groups/add_members"), 403, QJsonObject { { "error", "no" } }, 1);
    click(add);
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Ошибка"); }));
    EXPECT_TRUE(overlayChild("addMembersDialog"));
    EXPECT_EQ(dialog->model()->pickedIds(), QList<qint64> { erin.id });

    // Nothing is ticked again in between; the request that succeeds uses the selection that
    // survived the refusal.
    click(add);
    ASSERT_TRUE(overlayGone("addMembersDialog"));
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Участники успешно добавлены"); }));
    EXPECT_EQ(bodiesOf(QStringLiteral("/groups/add_members")).last(),
        (QJsonObject { { "group_id", group }, { "members", QJsonArray { erin.id } } }));
    // Three members plus Erin. As after an exclusion, the list must already be fresh when the
    // message shows.
    EXPECT_EQ(screen->view().members().size(), 4);
    EXPECT_TRUE(TestGroups::of(server).isMember(group, erin.id));
}

// Holds requests and releases them by position to force answers to arrive in the wrong order. The
// rule tested: only the newest load may fill the dialog, yet each acceptance still leads to a
// reload of the members.
TEST_F(MemberAdminScreenTest, TheRequestsDialogFollowsItsLoadsAndAcceptsIntoTheMemberList)
{
    TestGroups &groups = TestGroups::of(server);
    groups.setFields(group, QJsonObject { { "join_method", "by_request" } });
    // Carol has to leave the group before she can ask to join it. That leaves two members, and
    // accepting both requests makes four.
    groups.removeMember(group, carol.id);
    auto erin = server.createUser(QStringLiteral("erin"));
    // Carol files before Erin, and the dialog is expected to list them in that order.
    groups.fileRequest(group, carol.id);
    groups.fileRequest(group, erin.id);
    const QString requestsPath = QStringLiteral("/groups/%1/join_requests").arg(group);
    GroupSettingsScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return shown(screen, "joinRequestsRow"); }));

    // Only GET requests are held. This hold is not lifted after the first load, so the reloads
    // that follow the acceptances are caught by it too.
    server.hold(requestsPath, "GET");
    click(child(screen, "joinRequestsRow"));
    QWidget *dialog = waitForOverlay("joinRequestsDialog");
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("requestsProgress"))->isVisible());
    // The body keeps this height while it has only the progress ring to show.
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("joinRequestsBody"))->height(), 300);
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return dialog->findChildren<QWidget *>(QStringLiteral("joinRequestRow")).size() == 2; }));
    QStringList names;
    for (auto *name : dialog->findChildren<QLabel *>(QStringLiteral("requestName")))
        names.append(name->text());
    EXPECT_EQ(names, (QStringList { "carol", "erin" }));

    // Accept on both rows in quick succession; the reloads' answers come
    // back newest first. The older one, answered last, must not be taken.
    server.hold(QStringLiteral("/groups/%1/resolve_request").arg(group));
    // Both buttons are fetched before the first click, because a reload may replace the rows. The
    // holds keep any reload from finishing between the two clicks.
    const QList<QWidget *> accepts = dialog->findChildren<QWidget *>(QStringLiteral("acceptRequest"));
    click(accepts.at(0));
    click(accepts.at(1));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    // Held requests are numbered by arrival, so 0 is Carol's acceptance. Once it is answered, the
    // queue holds Erin's acceptance followed by the first reload.
    server.releaseHeld(0);
    // The count is 2 before and after, so on its own it would prove little; the loading flag shows
    // that a reload has begun.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2 && screen->view().isRequestsLoading(); }));
    // Position 0 is now Erin's acceptance. Releasing it brings in the second reload behind the
    // first.
    server.releaseHeld(0);
    // Held now: the first reload, then the second.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2 && server.requestCount(requestsPath) == 3; }));
    // Each acceptance asks for the members once its reload's answer is in.
    const QString members = QStringLiteral("/groups/%1/members").arg(group);
    // Taken while both reloads are still held, so each later increase can be traced to one
    // released answer.
    const int memberLoads = server.requestCount(members);
    // Position 1 is the second, newest reload. Both people have been accepted by now, so it brings
    // back an empty list.
    server.releaseHeld(1);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(members) == memberLoads + 1; }));
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("noRequestsText"))->isVisible());
    // Dave files a request meanwhile: the older reload sees it, the dialog
    // keeps the newest load's list.
    groups.fileRequest(group, dave.id);
    // The only reload left is the older one, now answered after the newer. Its list contains Dave
    // and must be dropped.
    server.releaseHeld(0);
    // Even an outdated answer completes its acceptance and asks for the members. This count also
    // tells the test that the old answer has been handled, so the checks below do not run too
    // early.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(members) == memberLoads + 2; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(screen->view().joinRequests().isEmpty());
    EXPECT_FALSE(screen->view().isRequestsLoading());
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("noRequestsText"))->isVisible());
    // Alice, Bob, Carol and Erin. Dave has only asked, so he is not counted.
    ASSERT_TRUE(waitUntil([&] { return screen->view().members().size() == 4; }));
    EXPECT_TRUE(groups.isMember(group, carol.id));
    EXPECT_TRUE(groups.isMember(group, erin.id));
    server.clearControls();

    click(dialog->findChild<QWidget *>(QStringLiteral("closeRequests")));
    ASSERT_TRUE(overlayGone("joinRequestsDialog"));
}

// Builds every state of the overlays once and passes three things to screenshots(): a name, a step
// that opens the overlay, and a step that closes it.
TEST_F(MemberAdminScreenTest, EachSheetAndDialogIsPictured)
{
    TestGroups &groups = TestGroups::of(server);
    // Two groups with the same name and members: one gets roles and requests, the other stays
    // without them, so full and empty pictures differ only in that content.
    const qint64 pictured = groups.create(alice.id, QStringLiteral("Команда"), { bob->id(), carol.id });
    const qint64 bare = groups.create(alice.id, QStringLiteral("Команда"), { bob->id(), carol.id });
    groups.addRole(pictured, QStringLiteral("Модератор"), QStringLiteral("#4caf50"));
    groups.addRole(pictured, QStringLiteral("Гость"), QStringLiteral("#ff9800"));
    // Set on both groups, since the row that opens the requests dialog is needed for the empty
    // picture too.
    for (const qint64 id : { pictured, bare })
        groups.setFields(id, QJsonObject { { "join_method", "by_request" } });
    groups.fileRequest(pictured, dave.id);
    groups.fileRequest(pictured, server.createUser(QStringLiteral("erin")).id);
    // Returns the opening step instead of running it. The inner lambda copies `id` and `wait`,
    // because the outer call's parameters are gone by the time it runs.
    const auto rights = [&](qint64 id, const char *wait) {
        return [this, id, wait] {
            GroupSettingsScreen *screen = open(id);
            clickAction(screen, carol.id, Action::rights);
            QWidget *sheet = waitForOverlay("rightsSheet");
            ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QWidget *>(QLatin1String(wait)) != nullptr; }));
        };
    };
    // Built like rights(), but it waits for the named widget to be visible; its mere presence does
    // not tell which state the dialog is in.
    const auto requests = [&](qint64 id, const char *wait) {
        return [this, id, wait] {
            GroupSettingsScreen *screen = open(id);
            ASSERT_TRUE(waitUntil([&] { return shown(screen, "joinRequestsRow"); }));
            click(child(screen, "joinRequestsRow"));
            QWidget *dialog = waitForOverlay("joinRequestsDialog");
            ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QWidget *>(QLatin1String(wait))->isVisible(); }));
        };
    };
    // For overlays with nothing to load: once the overlay is shown and settled, the picture can be
    // taken.
    const auto dialog = [&](qint64 id, Action action, const char *name) {
        return [this, id, action, name] {
            GroupSettingsScreen *screen = open(id);
            clickAction(screen, carol.id, action);
            waitForOverlay(name);
        };
    };
    // Each picture's overlay is closed before its window goes, so that its
    // opener's wait ends.
    const auto closeOverlay = [this] {
        navigator()->pop();
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    };
    // Captures by reference, which works because screenshots() is handed it while the test's
    // locals are still alive.
    const auto adding = [&] {
        GroupSettingsScreen *screen = open(pictured);
        click(child(screen, "addMembersRow"));
        waitForOverlay("addMembersDialog");
    };
    screenshots(QStringLiteral("group_rights_sheet_roles"), rights(pictured, "manageRolesButton"), closeOverlay);
    screenshots(QStringLiteral("group_rights_sheet_empty"), rights(bare, "noRolesText"), closeOverlay);
    screenshots(QStringLiteral("group_mute_dialog"), dialog(pictured, Action::mute, "muteDialog"), closeOverlay);
    screenshots(QStringLiteral("group_exclude_dialog"), dialog(pictured, Action::exclude, "excludeMemberDialog"), closeOverlay);
    screenshots(QStringLiteral("group_add_members_dialog"), adding, closeOverlay);
    screenshots(QStringLiteral("group_join_requests_dialog"), requests(pictured, "requestsList"), closeOverlay);
    screenshots(QStringLiteral("group_join_requests_empty"), requests(bare, "noRequestsText"), closeOverlay);
    // With no users at all there is nobody to offer. No count is given, so the empty answer stays
    // in force until the controls are cleared.
    server.answerWithJson(QStringLiteral("/users"), 200, QJsonArray());
    // Opens the dialog as before and checks its empty state in the same step, while the overlay is
    // still there.
    screenshots(QStringLiteral("group_add_members_none"), [&] {
        adding();
        EXPECT_TRUE(overlayChild("noUsersText"));
        EXPECT_FALSE(overlayChild<QAbstractButton>("addPicked")->isEnabled());
    }, closeOverlay);
    // The loading pictures wait for good: their windows go before any answer could.
    server.stall(QStringLiteral("/groups/%1/roles").arg(pictured));
    // The same group that gave the filled pictures is used again; only the missing answers keep
    // its overlays in the loading state.
    server.stall(QStringLiteral("/groups/%1/join_requests").arg(pictured));
    screenshots(QStringLiteral("group_rights_sheet_loading"), rights(pictured, "rolesProgress"), closeOverlay);
    screenshots(QStringLiteral("group_join_requests_loading"), requests(pictured, "requestsProgress"), closeOverlay);
    server.clearControls();
}

} // namespace
