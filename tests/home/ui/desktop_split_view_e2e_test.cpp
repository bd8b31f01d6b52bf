// Two clients of one test server through their real screens with real keys
// and clicks: alice's home on a wide window chats with bob in its right pane,
// keeps two tabs, folds its list, shows bob's profile beside it and leaves
// a group from its settings page there.
#include "conversation/chat_provider.h"
#include "conversation/chat_tabs_provider.h"
#include "conversation/conversation_routes.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "core/app/screen_registry.h"
#include "core/cache/client_temp_folder.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/chat_menu_row.h"
#include "home/ui/desktop_split_view.h"
#include "home/ui/home_screens.h"
#include "home/ui/user_menu_sheet.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh server, then two clients built on it, then one window per client. Input
// goes in as Qt mouse and key events, and the outcome is read back from the widgets, the list
// models and the server's own records. Nothing here completes synchronously, so each step waits
// for the state the next one needs before it sends more input. A test sets home itself and pushes
// it; the helpers that reach the pane work only after that.
class DesktopSplitViewEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clients take the server in their constructors, so it has to be running before they
        // are made.
        server.start();
        applyDefaultTheme();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        // Screens are created by route from the client's own registry, so both clients need the
        // routes registered before a test opens a chat, a profile or a settings page.
        for (TestClient *client : { alice.get(), bob.get() }) {
            registerCoreScreens(client->context->screens());
            registerHomeScreens(client->context->screens());
            registerConversationScreens(client->context->screens());
            registerGroupsScreens(client->context->screens());
            client->context->tempFolder().clear();
        }
        aliceWindow = std::make_unique<MainWindow>();
        // The home splits only above 800 pixels of width: 1280 gives alice the list and pane side
        // by side, while 480 keeps bob's window narrow.
        aliceWindow->resize(1280, 720);
        bobWindow = std::make_unique<MainWindow>();
        bobWindow->resize(480, 820);
        for (MainWindow *w : { aliceWindow.get(), bobWindow.get() }) {
            w->show();
            // Clicks and isVisible() mean something only on an exposed window. A fatal failure
            // here makes gtest skip the test body.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
    }

    void TearDown() override
    {
        // The windows go first because the screens inside them were built on the clients'
        // contexts.
        aliceWindow.reset();
        bobWindow.reset();
        // Objects handed to deleteLater() are destroyed here, while both contexts still exist;
        // left pending, their destructors could run after the clients are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bob.reset();
        alice.reset();
    }

    void click(QWidget *widget)
    {
        // An ASSERT in a helper returns from the helper alone: a null widget is recorded as a
        // failure, no click is sent and the test goes on.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QWidget *shown(QWidget *parent, const QString &name) const
    {
        // The search is repeated on each poll, since the widget may not exist yet. Hidden
        // namesakes are passed over, the last visible match wins, and the result is null if none
        // shows in time.
        QWidget *found = nullptr;
        waitUntil([&] {
            for (QWidget *w : parent->findChildren<QWidget *>(name)) {
                if (w->isVisible())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }

    // The row of this id in the page's list, where a person would click or hold it.
    QPoint rowPoint(QListView *list, const TileListModel &model, qint64 id)
    {
        // EXPECT rather than ASSERT, because ASSERT works only in functions that return void. The
        // wait also covers a list whose tab has just been switched to.
        EXPECT_TRUE(waitUntil([&] { return list->isVisible() && model.rowOfId(id) >= 0; }));
        const QRect rect = list->visualRect(model.index(model.rowOfId(id)));
        // The point is in viewport coordinates, so events must go to list->viewport(). In a row
        // 360 wide starting at 0 the centre is 179, and the click lands at 179 - 90 = 89.
        return rect.center() - QPoint(rect.width() / 4, 0);
    }

    static void type(RichTextEditor *editor, const QString &text)
    {
        // Each character travels as the event's text with no key code, so Cyrillic needs no
        // keyboard layout. The closing Return is what sends the message.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Null while the pane shows anything but a chat. Read it again after a tab change, because the
    // pane's screen may be another one by then.
    ChatScreen *paneChat() const { return qobject_cast<ChatScreen *>(home->splitView()->paneChat()); }

    // Members are destroyed in reverse order, so even without TearDown the windows would go before
    // the clients and the clients before the server.
    TestServer server;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<MainWindow> aliceWindow, bobWindow;
    UsersListScreen *home = nullptr;
};

TEST_F(DesktopSplitViewEndToEndTest,
    AliceChatsWithBobInThePaneKeepsTwoTabsFoldsTheListAndOpensHisProfileBesideIt)
{
    // The group exists on the server before alice's home is built, so its first load already
    // brings the row.
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Команда"), { alice->id() });
    // Bob's chat with alice is open and connected.
    ChatScreenArguments toAlice;
    toAlice.peerId = alice->id();
    toAlice.title = QStringLiteral("alice");
    // With no transition the pushed screen is on top at once, and the next line can read it
    // without waiting.
    bobWindow->navigator()->push(bob->context->screens().create<ChatRoute>(toAlice), PageTransition::none());
    auto *bobChat = qobject_cast<ChatScreen *>(bobWindow->navigator()->top());
    ASSERT_NE(bobChat, nullptr);
    ASSERT_TRUE(bob->connect());

    home = new UsersListScreen(*alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
    aliceWindow->navigator()->pushAndRemoveAll(home, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading() && home->isSplit(); }));
    // Bob's answer later has to reach alice's pane with no reload by the test, which takes a live
    // connection.
    ASSERT_TRUE(alice->connect());
    aliceWindow->activateWindow();
    // Qt gives keyboard focus only within the active window, so the hasFocus() wait below depends
    // on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(aliceWindow.get()));

    // A click on bob's row opens the chat in the pane, beside the list.
    QListView *chats = home->chatsPage()->list();
    QTest::mouseClick(chats->viewport(), Qt::LeftButton, {}, rowPoint(chats, home->chatsModel(), bob->id()));
    // The composer can come later than the chat screen itself, and it is dereferenced next.
    ASSERT_TRUE(waitUntil([&] { return paneChat() && paneChat()->composer(); }));
    EXPECT_EQ(aliceWindow->navigator()->top(), home);
    EXPECT_EQ(paneChat()->chat().peerId(), bob->id());

    RichTextEditor *editor = qobject_cast<MessageComposer *>(paneChat()->composer())->editor();
    click(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    type(editor, QStringLiteral("Привет из панели"));
    // The server's record is checked first, so a message that was not sent fails here and not at
    // bob's list. The limit of 15000 replaces the helper's default.
    ASSERT_TRUE(waitUntil(
        [&] { return TestMessages::of(server).between(alice->id(), bob->id()).size() == 1; }, 15000));
    const qint64 sent = TestMessages::of(server)
                            .between(alice->id(), bob->id())
                            .first()
                            .value(QLatin1String("id"))
                            .toInteger();
    // Bob's list is searched by the id the server gave the message, so a row with the same text
    // cannot pass for it.
    ASSERT_TRUE(waitUntil([&] { return bobChat->messageList().model().rowOfId(sent) >= 0; }, 15000));

    // Bob answers from his chat; alice's pane shows it as it comes.
    bobWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bobWindow.get()));
    RichTextEditor *bobEditor = qobject_cast<MessageComposer *>(bobChat->composer())->editor();
    click(bobEditor);
    type(bobEditor, QStringLiteral("Вижу"));
    ASSERT_TRUE(waitUntil(
        [&] { return TestMessages::of(server).between(alice->id(), bob->id()).size() == 2; }, 15000));
    // The count has just grown from one to two, so the last entry is taken as the reply.
    const qint64 reply = TestMessages::of(server)
                             .between(alice->id(), bob->id())
                             .last()
                             .value(QLatin1String("id"))
                             .toInteger();
    ASSERT_TRUE(waitUntil([&] { return paneChat()->messageList().model().rowOfId(reply) >= 0; }, 15000));

    // The group from the groups tab: the strip lists both tabs.
    aliceWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(aliceWindow.get()));
    auto *tabs = qobject_cast<QTabBar *>(shown(home->splitView(), QStringLiteral("homeTabs")));
    ASSERT_NE(tabs, nullptr);
    // Tab 1 holds the groups and tab 0 the chats; the list must be showing before its row can be
    // clicked.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QListView *groups = home->groupsPage()->list();
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, rowPoint(groups, home->groupsModel(), group));
    // Bob's chat is already in the pane, so a non-null paneChat() alone would pass at once; the
    // group id tells the new chat from the old.
    ASSERT_TRUE(waitUntil([&] { return paneChat() && paneChat()->chat().groupId() == group; }));
    ChatTabStrip *strip = paneChat()->tabStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->chips().size() == 2; }));

    // Folded from the chat's header, the pane keeps the chat; the panel unfolds it.
    ChatScreen *groupChat = paneChat();
    click(shown(groupChat, QStringLiteral("chatListToggle")));
    // Folding shrinks the container to width 0. The same ChatScreen pointer before and after shows
    // that the chat was kept, not rebuilt.
    ASSERT_TRUE(waitUntil([&] { return home->splitView()->listContainer()->width() == 0; }));
    EXPECT_EQ(paneChat(), groupChat);
    click(shown(home->splitView()->sidePanel(), QStringLiteral("showListEntry")));
    ASSERT_TRUE(waitUntil([&] { return home->splitView()->listContainer()->width() == 360; }));
    EXPECT_EQ(paneChat(), groupChat);

    // Bob's profile from his row's menu fills the pane; no tab stays selected.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    const QPoint bobRow = rowPoint(chats, home->chatsModel(), bob->id());
    // The button is pressed and held: the wait below runs the event loop until the hold brings up
    // the menu. Releasing earlier would make it a plain click, which opens the chat.
    QTest::mousePress(chats->viewport(), Qt::LeftButton, {}, bobRow);
    UserMenuSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<QWidget *> overlays = aliceWindow->navigator()->overlays();
        // The overlay list may still be empty or end in another overlay, so the cast is retried on
        // each poll.
        sheet = overlays.isEmpty() ? nullptr : qobject_cast<UserMenuSheet *>(overlays.last());
        return sheet && sheet->isVisible();
    }));
    QTest::mouseRelease(chats->viewport(), Qt::LeftButton, {}, bobRow);
    click(sheet->findChild<ChatMenuRow *>(QStringLiteral("profileEntry")));
    ASSERT_TRUE(waitUntil(
        [&] { return home->splitView()->paneContent()->objectName() == QString(UserProfileRoute::name); }));
    EXPECT_EQ(aliceWindow->navigator()->top(), home);
    // A profile belongs to no tab: the index becomes -1 and the list loses its selected row, while
    // both tabs stay in the strip.
    EXPECT_EQ(home->chatTabs().selectedIndex(), -1);
    EXPECT_EQ(home->chatTabs().tabs().size(), 2);
    EXPECT_EQ(home->view().selectedPeerId(), std::nullopt);
    EXPECT_EQ(home->chatsModel().selectedId(), std::nullopt);
}

TEST_F(DesktopSplitViewEndToEndTest, AGroupLeftFromItsSettingsInThePaneLeavesTheListAtOnce)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Команда"), { alice->id() });
    home = new UsersListScreen(*alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
    aliceWindow->navigator()->pushAndRemoveAll(home, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading() && home->isSplit(); }));
    // The row number is passed to showGroupMenu() next, so -1 for an absent group has to stop the
    // test here.
    ASSERT_GE(home->groupsModel().rowOfId(group), 0);

    home->showGroupMenu(home->groupsModel().rowOfId(group));
    QWidget *settingsEntry = nullptr;
    // The entry is looked up inside the last overlay on each poll, as the menu may appear after
    // the call returns.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QWidget *> overlays = aliceWindow->navigator()->overlays();
        settingsEntry = overlays.isEmpty()
            ? nullptr
            : overlays.last()->findChild<ChatMenuRow *>(QStringLiteral("settingsEntry"));
        return settingsEntry && settingsEntry->isVisible();
    }));
    click(settingsEntry);
    ASSERT_TRUE(waitUntil(
        [&] { return home->splitView()->paneContent()->objectName() == QString(GroupSettingsRoute::name); }));
    QWidget *settings = home->splitView()->paneContent();
    click(shown(settings, QStringLiteral("leaveGroupButton")));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The dialog is searched for under the navigator's host, not in the pane. The assignment
        // is also the condition, so the wait ends with dialog set.
        return (dialog
            = aliceWindow->navigator()->host()->findChild<QWidget *>(QStringLiteral("leaveGroupDialog")));
    }));
    click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
    // Leaving closes the settings page, and the pane falls back to its empty widget, compared here
    // by pointer.
    ASSERT_TRUE(
        waitUntil([&] { return home->splitView()->paneContent() == home->splitView()->emptyPane(); }));
    // Membership is read from the server, so a page that closed without really leaving the group
    // would fail.
    EXPECT_FALSE(TestGroups::of(server).isMember(group, alice->id()));
    EXPECT_EQ(aliceWindow->navigator()->top(), home);
    // No frame tells the home: the closed page's own reload drops the row.
    EXPECT_TRUE(waitUntil([&] { return home->groupsModel().rowOfId(group) < 0; }));
}

} // namespace
