// Three people at client windows on one test server, with real clicks and
// keys: the creator administers the other two from the group's settings
// page, and each change reaches them through the server.
#include "conversation/ui/conversation_screens.h"
#include "core/cache/client_temp_folder.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/core_screens.h"
#include "groups/group_member_list_model.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_chat_person.h"
#include "groups/ui/group_member_delegate.h"
#include "groups/ui/groups_screens.h"
#include "groups/ui/member_row_clicks.h"
#include "home/ui/home_screens.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/run_task.h"

#include <QLabel>
#include <QListView>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using Action = GroupMemberDelegate::Action;

// Asks the server anew through the client's own API, so the answer is the membership the server
// holds, not what an open page last showed. An entry without a numeric id reads as 0.
bool inMyGroups(TestClient &client, qint64 group)
{
    for (const QJsonValue &entry : runTask(client.api().getMyGroups())) {
        if (entry.toObject().value(QLatin1String("id")).toInteger() == group)
            return true;
    }
    return false;
}

// Gives each test one server, a group, and three people who each have their own client and window.
// `clients` owns the clients while each Person only points at one, so a Person is usable only
// between SetUp and the end of TearDown.
class MemberAdminEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clients are built on this server, so it is started before them.
        server.start();
        applyDefaultTheme();
        clients.push_back(std::make_unique<TestClient>(server, QStringLiteral("anna")));
        clients.push_back(std::make_unique<TestClient>(server, QStringLiteral("boris")));
        clients.push_back(std::make_unique<TestClient>(server, QStringLiteral("clara")));
        // Listed in the order of `clients`, because the loop pairs them by index: anna goes to
        // `a`, boris to `b`, clara to `c`.
        Person *people[] = { &a, &b, &c };
        for (size_t i = 0; i < clients.size(); ++i) {
            TestClient *client = clients[i].get();
            registerCoreScreens(client->context->screens());
            registerHomeScreens(client->context->screens());
            registerConversationScreens(client->context->screens());
            registerGroupsScreens(client->context->screens());
            client->context->tempFolder().clear();
            Person &person = *people[i];
            person.client = client;
            person.window = std::make_unique<MainWindow>();
            person.window->resize(480, 900);
            person.window->show();
            // A fatal failure here leaves SetUp at once and the test body is skipped, but TearDown
            // still runs. It then meets people whose window was never made, for whom the reset
            // does nothing.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(person.window.get()));
            // Puts a plain page at the bottom of the stack without an animation, so that the chat
            // opened later lies on top of something.
            person.navigator()->push(new QWidget, PageTransition::none());
        }
        // Anna's id goes in as the creator's, which the test relies on when she administers the
        // other two.
        group = TestGroups::of(server).create(a.client->id(), QStringLiteral("Команда"), { b.client->id(), c.client->id() });
    }

    void TearDown() override
    {
        // The order matters: windows first, then the deletions they left pending, and the clients
        // last, so that no widget outlives the client it was set up with.
        for (Person *person : { &a, &b, &c })
            person->window.reset();
        // Objects released with deleteLater() would otherwise wait for an event loop that may not
        // run again before the clients are gone. This carries out those deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clients.clear();
    }

    // Refreshes the page as a user does, by scrolling upwards when the list is already at its top.
    static void pull(GroupSettingsScreen *page)
    {
        QWidget *viewport = page->list()->viewport();
        page->list()->scrollToTop();
        const QPoint at = viewport->rect().center();
        // One notch of a wheel is 120 units, and a positive value scrolls up. Three notches make
        // 360 units of pull past the top.
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            // sendEvent() handles the event before it returns and takes no ownership, so an event
            // on the stack is fine here; a posted one would have to live on the heap.
            QCoreApplication::sendEvent(viewport, &wheel);
        }
    }

    // Finds a sheet or dialog by object name under the navigator's host and waits until it is
    // visible. A function that returns a value can't use ASSERT, so a timeout is recorded as a
    // failure and the caller must still check the pointer for null.
    QWidget *overlay(Person &person, const char *name)
    {
        QWidget *found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            found = person.navigator()->host()->findChild<QWidget *>(QLatin1String(name));
            return found && found->isVisible();
        })) << name;
        return found;
    }

    // Declared before the clients so that it is destroyed after them.
    TestServer server;
    std::vector<std::unique_ptr<TestClient>> clients;
    Person a, b, c;
    qint64 group = 0;
};

// One continuous story: each step starts from the server state the last one left, so steps can't
// be reordered or dropped alone. Clara, for example, can only ask to come back because she was
// excluded.
TEST_F(MemberAdminEndToEndTest, TheCreatorPromotesMutesExcludesAndReadmitsThroughTheServer)
{
    const qint64 bId = b.client->id();
    const qint64 cId = c.client->id();

    // Boris's page first shows no administration.
    b.openChat(group);
    b.openSettings();
    // The starting point for the check after the promotion, where the same card must have
    // appeared.
    EXPECT_EQ(b.shownChild(b.settings(), "settingsCard"), nullptr);

    // Anna makes Boris an administrator from his row's rights sheet.
    a.openChat(group);
    a.openSettings();
    ASSERT_TRUE(clickMemberAction(a.settings(), bId, Action::rights));
    QWidget *sheet = overlay(a, "rightsSheet");
    ASSERT_NE(sheet, nullptr);
    QWidget *adminOption = nullptr;
    // Waits for the option and for the progress ring to go, since the options may be rebuilt when
    // the roles arrive and an earlier pointer would then be stale.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *option : sheet->findChildren<QWidget *>(QStringLiteral("roleOption"))) {
            if (option->accessibleName() == QStringLiteral("Администратор"))
                adminOption = option;
        }
        return adminOption && !sheet->findChild<QWidget *>(QStringLiteral("rolesProgress"));
    }));
    a.click(adminOption);
    ASSERT_TRUE(waitUntil([&] { return a.snack() == QStringLiteral("Роль успешно обновлена"); }));

    // Boris pulls his page down and sees the administration controls.
    pull(b.settings());
    ASSERT_TRUE(waitUntil([&] { return b.shownChild(b.settings(), "settingsCard") != nullptr; }));
    EXPECT_NE(b.shownChild(b.settings(), "auditLogRow"), nullptr);
    EXPECT_EQ(b.settings()->view().myRole(), QStringLiteral("admin"));

    // Anna mutes Clara for 15 minutes: Clara's send to the group is refused.
    ASSERT_TRUE(clickMemberAction(a.settings(), cId, Action::mute));
    QWidget *mute = overlay(a, "muteDialog");
    ASSERT_NE(mute, nullptr);
    a.click(mute->findChild<QWidget *>(QStringLiteral("mute_15m")));
    ASSERT_TRUE(waitUntil([&] { return a.snack() == QStringLiteral("Успешно"); }));
    // Sent straight through Clara's API rather than from a chat page, so the refusal can't come
    // from a disabled input field.
    SendMessageRequest message;
    message.text = QStringLiteral("можно?");
    message.groupId = group;
    EXPECT_THROW(runTask(c.client->api().sendMessage(message)), std::exception);
    // The exception alone would not rule out a message stored before the error, so the server's
    // own list is searched for her id too.
    for (const QJsonObject &m : TestMessages::of(server).ofGroup(group))
        EXPECT_NE(m.value(QLatin1String("sender_id")).toInteger(), cId);

    // Anna excludes Clara: Clara's groups lose it.
    ASSERT_TRUE(waitUntil([&] { return !a.navigator()->host()->findChild<QWidget *>(QStringLiteral("muteDialog")); }));
    ASSERT_TRUE(clickMemberAction(a.settings(), cId, Action::exclude));
    QWidget *exclude = overlay(a, "excludeMemberDialog");
    ASSERT_NE(exclude, nullptr);
    a.click(exclude->findChild<QWidget *>(QStringLiteral("confirm")));
    // Three members become two on Anna's page; the next line asks the same of the server as Clara.
    ASSERT_TRUE(waitUntil([&] { return a.settings()->view().members().size() == 2; }));
    EXPECT_FALSE(inMyGroups(*c.client, group));

    // Clara asks to come back; Anna accepts in the requests dialog.
    TestGroups::of(server).setFields(group, QJsonObject { { "join_method", "by_request" } });
    TestGroups::of(server).fileRequest(group, cId);
    // The request was filed on the server behind the page's back, so Anna refreshes before looking
    // for its row.
    pull(a.settings());
    ASSERT_TRUE(waitUntil([&] { return a.shownChild(a.settings(), "joinRequestsRow") != nullptr; }));
    a.click(a.shownChild(a.settings(), "joinRequestsRow"));
    QWidget *requests = overlay(a, "joinRequestsDialog");
    ASSERT_NE(requests, nullptr);
    QWidget *accept = nullptr;
    // The button exists only once the requests have loaded; the assignment inside the condition
    // keeps the pointer for the click.
    ASSERT_TRUE(waitUntil([&] { return (accept = a.shownChild(requests, "acceptRequest")); }));
    EXPECT_EQ(a.shownChild(requests, "requestName")->property("text").toString(), QStringLiteral("clara"));
    a.click(accept);
    ASSERT_TRUE(waitUntil([&] { return a.shownChild(requests, "noRequestsText") != nullptr; }));
    // A separate wait, because the dialog can run empty before the member list has been loaded
    // again.
    ASSERT_TRUE(waitUntil([&] { return a.settings()->view().members().size() == 3; }));
    EXPECT_TRUE(memberRowRect(a.settings(), cId).isValid());
    EXPECT_TRUE(inMyGroups(*c.client, group));
    a.click(a.shownChild(requests, "closeRequests"));
    // Waits until the dialog has really closed, so that TearDown does not destroy a window with an
    // overlay still open.
    ASSERT_TRUE(waitUntil([&] { return a.navigator()->overlays().isEmpty(); }));
}

} // namespace
