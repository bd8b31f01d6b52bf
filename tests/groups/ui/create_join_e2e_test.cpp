// Four people at client windows on one test server, with real keys and
// clicks: Alice creates groups from her home, Bob is ticked into one, Carol
// follows a group link and Dave types an invite code.
#include "conversation/conversation_routes.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/conversation_screens.h"
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/net/api_error.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "groups/create_group_dialog_view.h"
#include "groups/group_settings_screen_view.h"
#include "groups/groups_routes.h"
#include "groups/ui/create_group_dialog.h"
#include "groups/ui/dialog_input.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/groups_screens.h"
#include "groups/ui/join_by_code_dialog.h"
#include "groups/ui/join_group_dialog.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/api_idle.h"
#include "support/default_theme.h"
#include "support/run_task.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dialog_input::click;
using dialog_input::type;

// The accessors all go through `window`, so they need SetUp to have made it first. `root` is
// declared after `window` and so is destroyed before it, which suits a view that was built on that
// window.
struct Person
{
    // Not owned: it points at a client held in the fixture's `clients` and is valid until TearDown
    // clears that vector.
    TestClient *client = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessengerAppView> root;

    Navigator *navigator() const { return window->navigator(); }
    // The home is the bottom page of the stack, so it is found even while a chat or settings page
    // covers it. With no pages yet, value(0) gives null and so does the cast, which lets SetUp
    // poll this.
    UsersListScreen *home() const { return qobject_cast<UsersListScreen *>(navigator()->pages().value(0)); }
    // Looks at the last overlay alone: a T lying under another overlay gives null, as does an
    // empty list. Tests poll this to learn when a dialog has opened.
    template <class T> T *overlay() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : qobject_cast<T *>(overlays.last());
    }



    QString snack() const { return dialog_input::snack(navigator()); }

    // Compares the exact name with the data the home's view holds, so a group made on the server
    // shows up here only after that home has loaded again.
    bool homeLists(const QString &group) const
    {
        for (const QJsonValue &entry : home()->view().groups()) {
            if (entry.toObject().value(QLatin1String("name")) == group)
                return true;
        }
        return false;
    }

    // A group made in the create dialog that the home's create button opens.
    void createGroup(const QString &name, const QString &method, const QString &password, QList<qint64> ticks)
    {
        click(home()->findChild<QWidget *>(QStringLiteral("createButton")));
        // A failed ASSERT leaves only this method, not the calling test, so the caller checks the
        // outcome itself, for instance through groupNamed().
        ASSERT_TRUE(waitUntil([&] { return overlay<CreateGroupDialog>() != nullptr; }));
        CreateGroupDialog *dialog = overlay<CreateGroupDialog>();
        type(dialog->nameField()->editor(), name);
        QComboBox *box = dialog->methodBox();
        box->setFocus();
        // Down moves one entry at a time and stops at the last one, so `method` must be the data
        // of the current entry or of one below it; otherwise the loop has no end.
        while (box->currentData().toString() != method)
            QTest::keyClick(box, Qt::Key_Down);
        if (!password.isEmpty())
            type(dialog->passwordField()->editor(), password);
        // The cast is unchecked: the member list must really have a GroupCandidateModel, which is
        // needed here for rowOf(), the step from a user id to a row.
        auto *model = static_cast<GroupCandidateModel *>(dialog->memberList()->model());
        for (const qint64 id : ticks) {
            const QModelIndex index = model->index(model->rowOf(id));
            ASSERT_TRUE(index.isValid()) << id;
            // Item views take mouse events on their viewport, and visualRect() is in the
            // viewport's coordinates, so the click is sent there and not to the list itself.
            QTest::mouseClick(dialog->memberList()->viewport(), Qt::LeftButton, {},
                dialog->memberList()->visualRect(index).center());
        }
        // Counted before the click, because isLoading() is also false before the reload begins. If
        // the count is 1 here, the wait ends once it is at least 2 and that load has finished.
        const int loads = home()->view().loadsStarted();
        click(dialog->createButton());
        // Success closes the dialog and reloads the home.
        ASSERT_TRUE(waitUntil([&] { return home()->view().loadsStarted() > loads && !home()->view().isLoading(); }));
        EXPECT_TRUE(navigator()->overlays().isEmpty());
    }

    // Pushes the page straight onto the navigator without a transition, then waits for its loading
    // and for posted events. The checks are EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    GroupSettingsScreen *openSettings(qint64 group)
    {
        GroupSettingsScreenArguments arguments;
        arguments.groupId = group;
        navigator()->push(client->context->screens().create<GroupSettingsRoute>(arguments), PageTransition::none());
        auto *screen = qobject_cast<GroupSettingsScreen *>(navigator()->top());
        EXPECT_TRUE(waitUntil([screen] { return !screen->view().isLoadingAll(); }));
        EXPECT_TRUE(waitForPosted());
        return screen;
    }
};

// Each test gets its own server, four clients and four open windows with loaded homes. All of them
// live in one process, so the clipboard and the root navigator key are shared between the four
// people.
class CreateAndJoinEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        applyDefaultTheme();
        const char *names[] = { "alice", "bob", "carol", "dave" };
        // Runs parallel to `names`: entry i of both belongs to the same person, so the two arrays
        // must keep the same order.
        Person *people[] = { &alice, &bob, &carol, &dave };
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<TestClient>(server, QLatin1String(names[i])));
            people[i]->client = clients.back().get();
        }
        // Alice and Bob have talked: Bob is among Alice's contacts.
        TestMessages::of(server).add(QJsonObject { { "sender_id", bob.client->id() }, { "sender_name", "bob" },
            { "receiver_id", alice.client->id() }, { "text", "Привет" }, { "is_read", 1 } });
        // A second pass, so that all the accounts and Bob's message exist before the first home
        // loads. Alice's home then already has the contact that createGroup() ticks.
        for (Person *person : people) {
            ScreenRegistry &screens = person->client->context->screens();
            registerCoreScreens(screens);
            registerConversationScreens(screens);
            registerHomeScreens(screens);
            registerGroupsScreens(screens);
            person->window = std::make_unique<MainWindow>();
            person->window->resize(520, 900);
            person->window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(person->window.get()));
            // The view is given this client's context by reference, so the client has to outlive
            // it; TearDown keeps to that order.
            person->root = std::make_unique<MessengerAppView>(*person->client->context, person->window.get(), nullptr);
            person->navigator()->push(screens.create<UsersListRoute>(), PageTransition::none());
            ASSERT_TRUE(waitUntil([person] { return person->home() && !person->home()->view().isLoading(); }));
        }
    }

    // Takes things down from the user of a thing to the thing used: the root view, its window,
    // objects waiting for deletion, and last the clients. The server is a member and goes after
    // all of them.
    void TearDown() override
    {
        for (Person *person : { &alice, &bob, &carol, &dave }) {
            person->root.reset();
            person->window.reset();
        }
        // No event loop runs at this point, so objects given to deleteLater() are deleted by hand
        // here, while the clients they may still refer to exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clients.clear();
    }

    // The window whose navigator is the root one: deep links go there.
    static void focus(Person &person) { navigatorKey().install(person.navigator()); }

    // Tries ids upward from 1 and stops at the first one missing, so it relies on ids without
    // gaps: with groups 1 and 2, find(3) ends the search. Of two groups with the same name the
    // lower id wins, and 0 means none was found.
    qint64 groupNamed(const QString &name)
    {
        for (qint64 id = 1; TestGroups::of(server).find(id); ++id) {
            if (TestGroups::of(server).find(id)->name == name)
                return id;
        }
        return 0;
    }

    TestServer server;
    // Held by pointer so that a client stays at its address when the vector grows; each Person
    // keeps a raw pointer to one.
    std::vector<std::unique_ptr<TestClient>> clients;
    Person alice, bob, carol, dave;
};

TEST_F(CreateAndJoinEndToEndTest, PeopleJoinByTickByLinkWithAPasswordByRequestAndByCode)
{
    // Alice creates "Команда" with a password, ticking Bob.
    alice.createGroup(QStringLiteral("Команда"), QStringLiteral("password"), QStringLiteral("s3cret"),
        { bob.client->id() });
    const qint64 team = groupNamed(QStringLiteral("Команда"));
    ASSERT_NE(team, 0);
    EXPECT_EQ(alice.snack(), QStringLiteral("Группа успешно создана!"));
    EXPECT_TRUE(alice.homeLists(QStringLiteral("Команда")));
    // Bob's home loaded before the group existed, so it has to load again. The load is left
    // running, and the next line polls for its result.
    detach(bob.home()->view().loadData(), QStringLiteral("test: bob reloads"));
    ASSERT_TRUE(waitUntil([&] { return bob.homeLists(QStringLiteral("Команда")); }));

    // She gives it a handle on its settings page (the password again: the
    // page does not know the stored one) and copies its link.
    GroupSettingsScreen *settings = alice.openSettings(team);
    // The named widget is the wrapper around the field; the QLineEdit inside it is what takes the
    // keys.
    auto *handle = settings->findChild<QWidget *>(QStringLiteral("handleField"))->findChild<QLineEdit *>();
    click(handle);
    QTest::keyClicks(handle, QStringLiteral("@komanda"));
    auto *password = settings->findChild<QWidget *>(QStringLiteral("joinPasswordField"))->findChild<QLineEdit *>();
    click(password);
    QTest::keyClicks(password, QStringLiteral("s3cret"));
    click(settings->findChild<QWidget *>(QStringLiteral("saveButton")));
    // The save has to finish before the link is copied, since the link is expected to carry the
    // new handle.
    ASSERT_TRUE(waitUntil([&] { return alice.snack() == QStringLiteral("Успешно"); }));
    click(settings->findChild<QWidget *>(QStringLiteral("copyInviteLink")));
    const QUrl link(QGuiApplication::clipboard()->text());
    // Only the end of the path is compared, as the origin belongs to the test server. The handle
    // was typed as "@komanda" and stands in the link without the "@".
    EXPECT_TRUE(link.path().endsWith(QStringLiteral("/group/komanda"))) << link.toString().toStdString();

    // Carol follows it: a wrong password first, then the right one.
    focus(carol);
    runTask(carol.root->handleDeepLink(link));
    ASSERT_TRUE(waitUntil([&] { return carol.overlay<JoinGroupDialog>() != nullptr; }));
    JoinGroupDialog *dialog = carol.overlay<JoinGroupDialog>();
    EXPECT_EQ(dialog->joinMethod(), QStringLiteral("password"));
    type(dialog->passwordField()->editor(), QStringLiteral("nope"));
    click(dialog->joinButton());
    ASSERT_TRUE(waitUntil([&] {
        return carol.snack() == QStringLiteral("Ошибка при вступлении. Проверьте пароль или параметры доступа.");
    }));
    // The same dialog object must still be open, so that Carol can try again where she is.
    EXPECT_EQ(carol.overlay<JoinGroupDialog>(), dialog);
    // Selected text is replaced by the first key typed. Without this, a field still holding "nope"
    // would end up as "nopes3cret".
    dialog->passwordField()->editor()->selectAll();
    type(dialog->passwordField()->editor(), QStringLiteral("s3cret"));
    click(dialog->joinButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatScreen *>(carol.navigator()->top()) != nullptr; }));
    EXPECT_TRUE(carol.navigator()->overlays().isEmpty());
    EXPECT_TRUE(TestGroups::of(server).isMember(team, carol.client->id()));

    // A second group, joined on request: Carol asks twice.
    alice.navigator()->pop();
    alice.createGroup(QStringLiteral("Заявки"), QStringLiteral("by_request"), QString(), {});
    const qint64 requests = groupNamed(QStringLiteral("Заявки"));
    focus(carol);
    // Same steps, two answers: the first request is sent, and the second finds that one still
    // waiting for a decision.
    for (const char *shown : { "Заявка отправлена", "Заявка на рассмотрении" }) {
        carol.root->showJoinGroupDialog(carol.navigator()->host(), *TestGroups::of(server).publicRecord(requests));
        ASSERT_TRUE(waitUntil([&] { return carol.overlay<JoinGroupDialog>() != nullptr; }));
        EXPECT_EQ(carol.overlay<JoinGroupDialog>()->joinButton()->text(), QStringLiteral("Подать заявку"));
        click(carol.overlay<JoinGroupDialog>()->joinButton());
        // Behind the snack bars before it, 4 s each.
        ASSERT_TRUE(waitUntil([&] { return carol.snack() == QString::fromUtf8(shown); }, 3 * kWaitMs)) << shown;
        // The old dialog must be gone before the next round, or overlay<JoinGroupDialog>() would
        // find it at once and the click would go to the wrong one.
        ASSERT_TRUE(waitUntil([&] { return carol.navigator()->overlays().isEmpty(); }));
    }
    EXPECT_FALSE(TestGroups::of(server).isMember(requests, carol.client->id()));

    // Dave types the code that the invite card of that group (no handle) shows.
    settings = alice.openSettings(requests);
    const QString cardText = settings->findChild<QLabel *>(QStringLiteral("inviteLinkText"))->text();
    const qsizetype at = cardText.indexOf(QStringLiteral("/group_join/"));
    ASSERT_GE(at, 0) << cardText.toStdString();
    // Takes everything after the 12 characters of the marker: with the marker at 20, the code
    // starts at 32. The code must therefore be the last thing in the card's text.
    const QString code = cardText.mid(at + QStringLiteral("/group_join/").size());
    click(dave.home()->findChild<QWidget *>(QStringLiteral("createButton")));
    ASSERT_TRUE(waitUntil([&] { return dave.overlay<CreateGroupDialog>() != nullptr; }));
    click(dave.overlay<CreateGroupDialog>()->findChild<QWidget *>(QStringLiteral("joinByCode")));
    ASSERT_TRUE(waitUntil([&] { return dave.overlay<JoinByCodeDialog>() != nullptr; }));
    JoinByCodeDialog *byCode = dave.overlay<JoinByCodeDialog>();
    // The dialog is expected to focus its field by itself. This is checked before type(), which
    // sets the focus anyway and would hide a failure.
    ASSERT_TRUE(waitUntil([&] { return byCode->codeField()->editor()->hasFocus(); }));
    type(byCode->codeField()->editor(), code);
    const int loads = dave.home()->view().loadsStarted();
    click(byCode->joinButton());
    ASSERT_TRUE(waitUntil([&] { return dave.snack() == QStringLiteral("Успешное вступление!"); }));
    ASSERT_TRUE(waitUntil([&] { return dave.home()->view().loadsStarted() > loads && !dave.home()->view().isLoading(); }));
    // The code lets Dave in at once, although the same group made Carol wait with her request.
    EXPECT_TRUE(dave.homeLists(QStringLiteral("Заявки")));

    // A group closed to all but invitations refuses its id.
    const qint64 closed = TestGroups::of(server).create(alice.client->id(), QStringLiteral("Закрытая"));
    TestGroups::of(server).setFields(closed, QJsonObject { { "join_method", "invite_only" } });
    // Stays false both when the join goes through and when it fails with a status other than 403,
    // so either case fails the test.
    bool refused = false;
    try {
        runTask(dave.client->api().joinGroup(QString::number(closed), std::nullopt));
    } catch (const ApiError &error) {
        refused = error.status() == 403;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(TestGroups::of(server).isMember(closed, dave.client->id()));
}

} // namespace
