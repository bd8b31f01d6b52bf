// The roles and audit log sheets offscreen with real clicks, keys and drags
// against the test server: the sheet's height and handle, the role list, the
// editor, delete, failures, the audit log, junk answers and screenshots.
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/material_switch.h"
#include "groups/group_audit_log_screen_view.h"
#include "groups/group_roles_screen_view.h"
#include "groups/group_settings_screen_view.h"
#include "groups/groups_routes.h"
#include "groups/ui/group_audit_log_screen.h"
#include "groups/ui/group_role_delegate.h"
#include "groups/ui/group_roles_screen.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "security/security_services.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Awaits the sheet until it closes. openSheet() needs a task it can detach, because a test that
// awaited the sheet itself could not go on to click in it.
QCoro::Task<void> showSheet(Navigator *navigator, QWidget *sheet)
{
    co_await navigator->showFullHeightSheet(sheet);
}

class GroupRolesAuditScreenTest : public ScreenFixture
{
protected:
    // Order matters here. The server runs before the base SetUp(), as serverOrigin() answers from
    // it, and context, secure and prefs are the base class's, so they are used only after its
    // SetUp(). Alice is signed in by writing her token and session straight into the stores.
    // Putting Bob in the group also leaves two audit entries, his joining and the group's
    // creation, which later tests count on.
    void SetUp() override
    {
        server.start();
        alice = server.createUser(QStringLiteral("alice"));
        bob = server.createUser(QStringLiteral("bob"));
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        secure->put(Session::kTokenKey, alice.token);
        Session { alice.id, std::nullopt, std::nullopt }.write(*prefs);
        group = TestGroups::of(server).create(alice.id, QStringLiteral("Команда"), { bob.id });
        registerGroupsScreens(context->screens());
        window->resize(480, 900);
    }

    // The sheets go first, while the navigator and window of the base fixture are still there to
    // close them.
    void TearDown() override
    {
        closeSheets();
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Closes what the test left open, so that no opener waits on a window
    // that goes away.
    void closeSheets()
    {
        // Closes from the top down. Each pass has to take one overlay off the list, since nothing
        // else in the loop would ever end it.
        while (!navigator()->overlays().isEmpty())
            navigator()->closeOverlay(navigator()->overlays().last());
        EXPECT_TRUE(waitForPosted());
    }

    // Also the key for prepared answers and recorded requests. For group 7 it is /groups/7/roles,
    // and a delete goes to the same path with the role's id behind it, such as /groups/7/roles/1.
    QString rolesPath() const { return QStringLiteral("/groups/%1/roles").arg(group); }
    QString logPath() const { return QStringLiteral("/groups/%1/audit_logs").arg(group); }

    // The sheet as the settings page opens it, once its first load ended.
    template <class Screen, class Route> Screen *openSheet(bool waitForLoad = true)
    {
        // The cast is unchecked, so Screen must be the class that Route creates; openRoles() and
        // openLog() keep the pairs together.
        auto *sheet = static_cast<Screen *>(context->screens().create<Route>(GroupSheetArguments { group }));
        detach(showSheet(navigator(), sheet), QStringLiteral("test: sheet"));
        EXPECT_TRUE(waitUntil([&] { return navigator()->overlays().contains(sheet); }));
        // The sheet has to stand still before a test measures its height or clicks at a position
        // in it.
        EXPECT_TRUE(waitForAnimations());
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([&] { return !sheet->view().isLoading(); }));
        }
        return sheet;
    }
    GroupRolesScreen *openRoles(bool waitForLoad = true)
    {
        return openSheet<GroupRolesScreen, GroupRolesRoute>(waitForLoad);
    }
    GroupAuditLogScreen *openLog(bool waitForLoad = true)
    {
        return openSheet<GroupAuditLogScreen, GroupAuditLogRoute>(waitForLoad);
    }

    // Searches the whole tree below the widget by object name and gives null when nothing of type
    // T carries that name.
    template <class T = QWidget> static T *child(QWidget *in, const char *name)
    {
        return in->findChild<T *>(QLatin1String(name));
    }
    // A missing child counts as not shown, so a false answer does not tell a hidden widget from an
    // absent one. isVisible() also asks that every ancestor is visible, which means the sheet must
    // really be on screen.
    static bool shown(QWidget *in, const char *name)
    {
        QWidget *w = child(in, name);
        return w && w->isVisible();
    }
    // Sends the click to the widget's centre once it is visible. A failed ASSERT leaves only this
    // function, not the test that called it, so the test runs on after a click that never
    // happened.
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Looked up below the navigator's host, not below the sheet, because the editor is a dialog of
    // its own. Null means that it is closed, which the tests poll for.
    QWidget *editor() const { return navigator()->host()->findChild<QWidget *>(QStringLiteral("roleEditorDialog")); }
    // The text is read from the bar's accessible name; an empty string means that no bar is up.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    // Each match adds one, as the comparison turns into 0 or 1. The path must be equal, so deletes
    // at /roles/1 are left out, while a save that was answered with an error still counts.
    int posts() const
    {
        int count = 0;
        for (const TestServer::RecordedRequest &r : server.requests())
            count += r.method == "POST" && r.path == rolesPath();
        return count;
    }

    // Drags the sheet's handle by dy pixels (down positive) with real events.
    void dragHandle(QWidget *sheet, int dy)
    {
        // The frame around the content is what takes the mouse and changes its height, so events
        // and measurements go to the parent and not to the sheet.
        QWidget *frame = sheet->parentWidget();
        // The points are kept in global coordinates and mapped back for each event, because the
        // frame's top edge moves while it is dragged and a local point would move with it. 18
        // pixels below the top is inside the handle strip.
        const QPoint start = frame->mapToGlobal(QPoint(frame->width() / 2, 18));
        QTest::mousePress(frame, Qt::LeftButton, {}, frame->mapFromGlobal(start));
        // Eight small moves make a drag instead of one jump. For dy = 150 the offsets are 18, 37,
        // 56, 75, 93, 112, 131 and 150, so the last one is exact in spite of the integer division.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(frame, frame->mapFromGlobal(start + QPoint(0, dy * step / 8)));
        QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFromGlobal(start + QPoint(0, dy)));
    }
    int sheetHeight(QWidget *sheet) const { return sheet->parentWidget()->height(); }
    int hostHeight() const { return navigator()->host()->height(); }

    // The delete button of a role row, in the list's viewport.
    static QPoint deleteButtonOf(QListView *list, int row)
    {
        // Asks the delegate for the rectangle, so the test follows any change to the row's layout.
        // The point is in viewport coordinates and the click must be sent to the viewport.
        return GroupRoleDelegate::deleteRect(list->visualRect(list->model()->index(row, 0))).center();
    }
    // Reads the names from the view, in its order, and not from painted rows. A role without a
    // usable name gives an empty string.
    static QStringList listedNames(const GroupRolesScreen *sheet)
    {
        QStringList names;
        for (const QJsonValue &role : sheet->view().roles())
            names.append(GroupRolesScreenView::nameOf(role.toObject()));
        return names;
    }

    // Each screenshot in Russian and English, light and dark.
    void screenshots(const QString &name, const std::function<void()> &show)
    {
        forEachLook([&](const QString &look) {
            // The sheets of the previous look must be closed before openWindow() replaces the
            // window they are on. The new window then needs its size set again.
            closeSheets();
            openWindow();
            window->resize(480, 900);
            show();
            EXPECT_TRUE(screenshot(name + u'_' + look + QStringLiteral(".png")));
        });
    }

    TestServer server;
    TestServer::CreatedUser alice;
    TestServer::CreatedUser bob;
    qint64 group = 0;
};

// Walks the height through its range. In a host 900 pixels high the sheet opens at 720, a drag of
// 150 down leaves 570, and the two long drags end at 450 and 855.
TEST_F(GroupRolesAuditScreenTest, TheSheetOpensAtFourFifthsAndItsHandleDragsItBetweenHalfAndNineteenTwentieths)
{
    GroupRolesScreen *sheet = openRoles();
    EXPECT_NEAR(sheetHeight(sheet), hostHeight() * 0.8, 1);
    EXPECT_TRUE(shown(sheet, "noRolesText"));
    EXPECT_EQ(child<QLabel>(sheet, "noRolesText")->text(), QStringLiteral("Кастомных ролей пока нет"));

    dragHandle(sheet, 150);
    EXPECT_NEAR(sheetHeight(sheet), hostHeight() * 0.8 - 150, 2);
    // 2000 pixels is more than the window has room for, so the result shows the limit and not the
    // distance dragged.
    dragHandle(sheet, 2000);
    EXPECT_NEAR(sheetHeight(sheet), hostHeight() * 0.5, 1) << "stops at half";
    dragHandle(sheet, -2000);
    EXPECT_NEAR(sheetHeight(sheet), hostHeight() * 0.95, 1) << "stops at nineteen twentieths";
    // The sheet rests on the window's bottom edge at any height.
    QWidget *frame = sheet->parentWidget();
    EXPECT_EQ(frame->geometry().bottom(), navigator()->host()->rect().bottom());

    // A press below the handle strip drags nothing.
    const int before = sheetHeight(sheet);
    // Same gesture, but from 60 pixels below the frame's top instead of 18. The height must come
    // out exactly equal here, with no tolerance.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 60));
    QTest::mouseMove(frame, QPoint(frame->width() / 2, 400));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 400));
    EXPECT_EQ(sheetHeight(sheet), before);

    // Many roles: the list scrolls within the sheet, whatever its height.
    for (int i = 0; i < 30; ++i)
        TestGroups::of(server).addRole(group, QStringLiteral("role %1").arg(i), QStringLiteral("#2196f3"));
    // The roles were added behind the client's back, directly in the server's data, so the open
    // sheet has to be told to load them.
    detach(sheet->view().loadRoles(), QStringLiteral("test: reload"));
    ASSERT_TRUE(waitUntil([&] { return sheet->view().roles().size() == 30; }));
    // Down to the lowest height, where the list has the least room. Its bottom edge must still lie
    // inside the host, and a scroll range above zero shows that the rows left over can be reached.
    dragHandle(sheet, 2000);
    QListView *list = sheet->list();
    EXPECT_LE(list->mapTo(navigator()->host(), QPoint(0, list->height())).y(), hostHeight());
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}

TEST_F(GroupRolesAuditScreenTest, TheEditorMakesARoleFromANameTheOrangeSwatchAndTwoSwitches)
{
    GroupRolesScreen *sheet = openRoles();
    click(child(sheet, "addRoleButton"));
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    ASSERT_TRUE(waitForAnimations());
    QWidget *dialog = editor();

    // No name: the editor stays and nothing is sent.
    click(child(dialog, "create"));
    // Gives a request sent by mistake the time to arrive before the count is taken.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(editor(), dialog);
    EXPECT_EQ(posts(), 0);

    // The named widget is a wrapper; the keys have to go to the line edit inside it.
    auto *name = child<QWidget>(dialog, "roleNameField")->findChild<QLineEdit *>();
    ASSERT_NE(name, nullptr);
    click(name);
    // The spaces around the name are deliberate: the role must be listed and sent as "VIP".
    QTest::keyClicks(name, QStringLiteral("  VIP "));
    // Swatch 4 is the orange one, sent below as #ff9800. Swatch 0 is the purple one that a fresh
    // editor starts with.
    click(child(dialog, "swatch4"));
    EXPECT_TRUE(child<QAbstractButton>(dialog, "swatch4")->isChecked());
    EXPECT_FALSE(child<QAbstractButton>(dialog, "swatch0")->isChecked()) << "only one swatch is ringed";
    click(child(dialog, "can_ban"));
    click(child(dialog, "can_pin"));
    click(child(dialog, "create"));
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    // The editor closes before the list is up to date, so the new name and the end of loading are
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return listedNames(sheet) == QStringList { "VIP" } && !sheet->view().isLoading(); }));
    EXPECT_TRUE(shown(sheet, "rolesList"));

    ASSERT_EQ(posts(), 1);
    QJsonObject body;
    for (const TestServer::RecordedRequest &r : server.requests()) {
        if (r.method == "POST" && r.path == rolesPath())
            body = QJsonDocument::fromJson(r.body).object();
    }
    // The whole body is compared, so a right left off must be sent as false and not left out, and
    // an extra key would fail as well.
    const QJsonObject expected { { "role_name", "VIP" }, { "color_hex", "#ff9800" }, { "can_ban", true },
        { "can_delete_messages", false }, { "can_stream", false }, { "can_edit_info", false }, { "can_pin", true } };
    EXPECT_EQ(body, expected);
    // The row is drawn in opaque orange.
    const QImage row = sheet->list()->viewport()->grab(sheet->list()->visualRect(sheet->list()->model()->index(0, 0))).toImage();
    bool orange = false;
    for (int y = 0; y < row.height() && !orange; ++y) {
        // Only the left third of the row is searched, and one pixel of the exact colour is enough.
        // QColor's comparison includes alpha, so a half transparent orange does not pass.
        for (int x = 0; x < row.width() / 3 && !orange; ++x)
            orange = row.pixelColor(x, y) == QColor(0xff, 0x98, 0x00);
    }
    EXPECT_TRUE(orange);

    // The editor opens fresh: no name, purple, every switch off; "Отмена" closes it.
    click(child(sheet, "addRoleButton"));
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    dialog = editor();
    EXPECT_TRUE(child<QWidget>(dialog, "roleNameField")->findChild<QLineEdit *>()->text().isEmpty());
    EXPECT_TRUE(child<QAbstractButton>(dialog, "swatch0")->isChecked());
    // The second part of each pair is the object name of its switch, so a right added to
    // rightSwitches() is checked here without touching the test.
    for (const auto &[title, key] : GroupRolesScreenView::rightSwitches())
        EXPECT_FALSE(dialog->findChild<MaterialSwitch *>(key)->isChecked()) << key.toStdString();
    click(child(dialog, "cancel"));
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    // Still the one save from before: cancelling sent nothing.
    EXPECT_EQ(posts(), 1);
}

// Goes through a tap on the row, a refused delete, a refused save and a delete that works, all on
// one open sheet, so each step also shows that the failure before it left the sheet usable.
TEST_F(GroupRolesAuditScreenTest, DeleteSendsAtOnceAndFailuresEndTheProgressQuietly)
{
    TestGroups &groups = TestGroups::of(server);
    // Must be the first role added: the prepared failure further down is set on the path ending in
    // /1.
    groups.addRole(group, QStringLiteral("VIP"), QStringLiteral("#ff9800"), { { "can_ban", true } });
    groups.addRole(group, QStringLiteral("Editor"), QStringLiteral("#2196F3"), { { "can_stream", true } });
    GroupRolesScreen *sheet = openRoles();
    ASSERT_EQ(listedNames(sheet), (QStringList { "VIP", "Editor" }));
    QListView *list = sheet->list();
    QWidget *viewport = list->viewport();

    // A tap on the row itself does nothing.
    const int requests = int(server.requests().size());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(int(server.requests().size()), requests);
    // The one overlay is the roles sheet itself; a second would be an editor or a question opened
    // by the tap.
    EXPECT_EQ(navigator()->overlays().size(), 1);

    // A failing delete: back to the list, nothing shown.
    server.answerWith(rolesPath() + QStringLiteral("/1"), 500, "{}", 1, "DELETE");
    // The failure is prepared for one DELETE only, which is why the same click at the end of the
    // test gets through.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, deleteButtonOf(list, 0));
    ASSERT_TRUE(waitUntil([&] { return !sheet->view().isLoading(); }));
    EXPECT_TRUE(shown(sheet, "rolesList"));
    EXPECT_FALSE(shown(sheet, "sheetProgress"));
    EXPECT_EQ(listedNames(sheet), (QStringList { "VIP", "Editor" }));
    EXPECT_TRUE(snack().isEmpty());

    // A failing save: the same.
    server.answerWith(rolesPath(), 500, "{}", 1, "POST");
    click(child(sheet, "addRoleButton"));
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    QLineEdit *name = child<QWidget>(editor(), "roleNameField")->findChild<QLineEdit *>();
    click(name);
    QTest::keyClicks(name, QStringLiteral("x"));
    click(child(editor(), "create"));
    // The request count belongs to the condition: it ties the wait to the save having reached the
    // server, not just to a closed editor.
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr && !sheet->view().isLoading() && posts() == 1; }));
    EXPECT_TRUE(shown(sheet, "rolesList"));
    EXPECT_TRUE(snack().isEmpty());

    // Delete, with no question asked: gone from the server and the list.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, deleteButtonOf(list, 0));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->overlays().size(), 1) << "no confirmation";
    ASSERT_TRUE(waitUntil([&] { return listedNames(sheet) == QStringList { "Editor" } && !sheet->view().isLoading(); }));
    // Checked on the server too, because a list that merely hid the row would satisfy the wait
    // above.
    EXPECT_EQ(groups.find(group)->customRoles.size(), 1);
}

TEST_F(GroupRolesAuditScreenTest, ClosingTheRolesSheetOfTheSettingsPageReadsTheMembersAgain)
{
    GroupSettingsScreenArguments arguments;
    arguments.groupId = group;
    arguments.name = QStringLiteral("Команда");
    auto *page = new GroupSettingsScreen(*context, arguments, alice.id);
    navigator()->push(page, PageTransition::none());
    // The first load has to be over before the member requests are counted, or its own request
    // could be taken for the reload.
    ASSERT_TRUE(waitUntil([&] { return !page->view().isLoadingAll(); }));
    const QString members = QStringLiteral("/groups/%1/members").arg(group);
    const int before = server.requestCount(members);
    // Detached because the call lasts as long as the sheet is open; the reload under test comes
    // after that.
    detach(page->openRolesScreen(), QStringLiteral("test: roles"));
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().size() == 1; }));
    EXPECT_EQ(navigator()->overlays().first()->objectName(), QStringLiteral("GroupRolesScreen"));
    ASSERT_TRUE(waitForPosted());
    // Opening the sheet must not load the members; only closing it does, one request more than
    // before.
    EXPECT_EQ(server.requestCount(members), before);
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(members) == before + 1; }));

    // The audit log opens from its row; it reloads nothing when it closes.
    server.hold(logPath());
    // The log's answer is held before the click, so the progress ring stays up until the test has
    // seen it and releases the request.
    click(child(page, "auditLogRow"));
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().size() == 1; }));
    auto *log = qobject_cast<GroupAuditLogScreen *>(navigator()->overlays().first());
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(shown(log, "sheetProgress"));
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] { return shown(log, "auditList"); }));
    // Newest first: bob's joining, then the group's creation.
    ASSERT_EQ(log->view().entries().size(), 2);
    // Bob is both the actor and the target of his own joining, so his name stands at both ends of
    // the title.
    EXPECT_EQ(GroupAuditLogScreenView::titleText(log->view().entries().at(0).toObject()),
        QStringLiteral("bob выполнил(а) member_joined над bob"));
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    // Leaves time for a member request that should not come, so that the unchanged count below
    // means something.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.requestCount(members), before + 1);
}

TEST_F(GroupRolesAuditScreenTest, AnEmptyOrFailingLogSaysThereAreNoEvents)
{
    // Each case prepares a single answer for the next log request; all three must end in the same
    // text with no progress left.
    const QList<QPair<const char *, std::function<void()>>> cases {
        { "an empty list", [&] { server.answerWithJson(logPath(), 200, QJsonArray(), 1); } },
        { "a failing request", [&] { server.answerWith(logPath(), 500, "{}", 1); } },
        { "an answer that is no list", [&] { server.answerWithJson(logPath(), 200, QJsonObject { { "a", 1 } }, 1); } },
    };
    for (const auto &[name, arrange] : cases) {
        arrange();
        GroupAuditLogScreen *log = openLog();
        EXPECT_TRUE(shown(log, "noEntriesText")) << name;
        EXPECT_EQ(child<QLabel>(log, "noEntriesText")->text(), QStringLiteral("Событий пока нет")) << name;
        EXPECT_FALSE(shown(log, "sheetProgress")) << name;
        navigator()->pop();
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
        // Drops whatever the case left prepared, so that it cannot answer the next one.
        server.clearControls();
    }
}

TEST_F(GroupRolesAuditScreenTest, JunkAndMarkupFromTheServerAreShownAsTextAndNothingIsFetched)
{
    // The address is on the test server itself, so that a picture fetched while painting would be
    // among its recorded requests.
    const QString bait = server.origin().toString() + QStringLiteral("/api/bait.png");
    const QString img = QStringLiteral("<img src=\"%1\">").arg(bait);
    TestGroups &groups = TestGroups::of(server);
    // A bare number is no entry and is dropped. With the two entries from SetUp() and the two
    // objects added below, four remain.
    groups.addAuditEntry(group, 7);
    groups.addAuditEntry(group, QJsonObject { { "action_type", QJsonArray { 1 } }, { "actor_name", img },
                                    { "target_name", QStringLiteral("<b>bold</b>") }, { "created_at", 12 } });
    groups.addAuditEntry(group, QJsonObject {});
    GroupAuditLogScreen *log = openLog();
    ASSERT_EQ(log->view().entries().size(), 4);
    // The newest entry, the empty object, is at 0, so the one with markup is at 1. Its action type
    // is an array and reads as empty, which leaves the two spaces in the middle of the title.
    EXPECT_EQ(GroupAuditLogScreenView::titleText(log->view().entries().at(1).toObject()),
        img + QStringLiteral(" выполнил(а)  над <b>bold</b>"));
    (void)log->list()->viewport()->grab();
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));

    // Roles: an answer that is no list, then elements of every kind.
    server.answerWithJson(rolesPath(), 200, QJsonObject { { "role_name", "x" } }, 1);
    GroupRolesScreen *roles = openRoles();
    EXPECT_TRUE(shown(roles, "noRolesText"));
    // Six elements, of which the number, the null and the text are dropped. The three objects
    // stay, and a name that is missing or is no string becomes empty, so only the middle one has a
    // name to list.
    server.answerWithJson(rolesPath(), 200,
        QJsonArray { 1, QJsonValue(), "text", QJsonObject {},
            QJsonObject { { "id", "1" }, { "role_name", img }, { "color_hex", "zz" }, { "can_ban", "true" } },
            QJsonObject { { "id", 2 }, { "role_name", QJsonObject {} }, { "color_hex", 5 }, { "can_stream", true } } },
        1);
    detach(roles->view().loadRoles(), QStringLiteral("test: junk roles"));
    ASSERT_TRUE(waitUntil([&] { return roles->view().roles().size() == 3 && !roles->view().isLoading(); }));
    EXPECT_EQ(listedNames(roles), (QStringList { "", img, "" }));
    (void)roles->list()->viewport()->grab();
    // The grab has just painted the rows, broken colour values included; a fetch started by that
    // gets its chance to run before the count.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.requestCount(QStringLiteral("/bait.png")), 0);
}

TEST_F(GroupRolesAuditScreenTest, TenThousandEntriesScrollToTheOldest)
{
    QJsonArray entries;
    // Entry 0 comes first in the answer and entry 9999 last, so the oldest is the bottom row.
    for (int i = 0; i < 10000; ++i)
        entries.append(QJsonObject { { "action_type", i % 2 ? "update_info" : "member_left" },
            { "actor_name", QStringLiteral("user %1").arg(i) }, { "created_at", "2024-05-01T12:34:56.789" } });
    server.answerWithJson(logPath(), 200, entries, 1);
    GroupAuditLogScreen *log = openLog();
    QListView *list = log->list();
    ASSERT_EQ(list->model()->rowCount(), 10000);
    QScrollBar *bar = list->verticalScrollBar();
    for (int step = 1; step <= 4; ++step) {
        // A quarter of the way each time, painting at every stop. The maximum is read anew for
        // each step, so the last one ends at the bottom even if the range grew on the way.
        bar->setValue(bar->maximum() * step / 4);
        (void)list->viewport()->grab();
    }
    const QModelIndex last = list->model()->index(9999, 0);
    // Part of the last row in view is enough.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(last)));
}

TEST_F(GroupRolesAuditScreenTest, ScreenshotsOfBothSheetsAndTheEditor)
{
    // The empty pictures must come before any role is added, as all looks share one server and
    // group.
    screenshots(QStringLiteral("group_roles_empty"), [&] { openRoles(); });
    TestGroups &groups = TestGroups::of(server);
    groups.addRole(group, QStringLiteral("VIP"), QStringLiteral("#ff9800"), { { "can_ban", true } });
    groups.addRole(group, QStringLiteral("Редактор"), QStringLiteral("#2196f3"), { { "can_stream", true } });
    groups.addRole(group, QStringLiteral("Модератор"), QStringLiteral("#4caf50"));
    screenshots(QStringLiteral("group_roles"), [&] { openRoles(); });
    screenshots(QStringLiteral("group_role_editor"), [&] {
        GroupRolesScreen *sheet = openRoles();
        click(child(sheet, "addRoleButton"));
        ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
        click(child(editor(), "swatch4"));
        click(child(editor(), "can_ban"));
    });
    screenshots(QStringLiteral("group_audit_log_empty"), [&] {
        // Prepared inside the callback because it serves one request, and each look opens the log
        // anew.
        server.answerWithJson(logPath(), 200, QJsonArray(), 1);
        openLog();
    });
    groups.log(group, QStringLiteral("update_info"), alice.id);
    groups.log(group, QStringLiteral("member_kicked"), alice.id, bob.id);
    // An entry with a null actor and no target, so that the pictures also show a row with both
    // names missing.
    groups.addAuditEntry(group, QJsonObject { { "action_type", "group_created" }, { "actor_name", QJsonValue() },
                                    { "created_at", "2024-05-01T12:34:56.789" } });
    screenshots(QStringLiteral("group_audit_log"), [&] { openLog(); });
}

} // namespace
