// Two clients of one test server, through alice's real home with real
// mouse presses: the rows' long-press menus file bob into a folder, block
// and unblock him, delete the chat with him, leave his group and open his
// profile and the group's settings.
#include "conversation/conversation_routes.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/shell/main_window.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/chat_menu_row.h"
#include "home/ui/folder_picker_dialog.h"
#include "home/ui/group_menu_sheet.h"
#include "home/ui/home_screens.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/user_menu_sheet.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "server/test_chat_state.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Alice gets a window and a home, while bob is a client without one, driven through his API. A
// test first puts its data on the server, then calls openHome, holds a row to get a menu, clicks
// an entry, and last reads the result from the server or from the home's models.
class ChatListMenusEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clients below are built against the running server, so it starts first.
        server.start();
        applyDefaultTheme();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), true, nullptr, true);
        bob = std::make_unique<TestClient>(server, QStringLiteral("bob"));
        registerScreens(*alice);
    }

    void TearDown() override
    {
        // The window goes before the clients, because the home inside it was built on alice's
        // context. Widgets that were queued with deleteLater are flushed while that context still
        // exists.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bob.reset();
        alice.reset();
    }

    static void registerScreens(TestClient &client)
    {
        registerCoreScreens(client.context->screens());
        registerHomeScreens(client.context->screens());
        registerGroupsScreens(client.context->screens());
    }

    void openHome()
    {
        window = std::make_unique<MainWindow>();
        window->resize(420, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The navigator takes the page over; nothing in this fixture deletes `home`.
        home = new UsersListScreen(*alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
        nav()->pushAndRemoveAll(home, PageTransition::none());
        ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading(); }));
    }

    Navigator *nav() const { return window->navigator(); }

    // A held left button on the row until its menu shows, then let go.
    template <typename Sheet> Sheet *holdRow(HomeTabPage::Tab tab, qint64 id)
    {
        // Chats and groups share one path: the tab picks the page, and both models are read
        // through TileListModel for rowOfId and index.
        const bool chats = tab == HomeTabPage::Tab::chats;
        home->view().setCurrentTab(chats ? 0 : 1);
        QListView *list = (chats ? home->chatsPage() : home->groupsPage())->list();
        const TileListModel &model = chats ? static_cast<const TileListModel &>(home->chatsModel())
                                           : static_cast<const TileListModel &>(home->groupsModel());
        // The row may still be on its way from the server, so both the visible list and the row
        // are awaited. A row that does not come gives null, which click reports as a failure.
        if (!waitUntil([&] { return list->isVisible() && model.rowOfId(id) >= 0; }))
            return nullptr;
        const QPoint at = list->visualRect(model.index(model.rowOfId(id))).center();
        // The wait below spins the event loop while the button is down, which lets the long press
        // ripen. A release sent right away would be a plain tap.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        Sheet *sheet = nullptr;
        waitUntil([&] {
            const QList<QWidget *> overlays = nav()->overlays();
            // The cast gives null for an overlay of another class, so the wait goes on until the
            // top overlay is the wanted sheet.
            sheet = overlays.isEmpty() ? nullptr : qobject_cast<Sheet *>(overlays.last());
            return sheet && sheet->isVisible();
        });
        // Released even when no sheet came, so the list is not left with a pressed button.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        return sheet;
    }

    UserMenuSheet *bobsMenu() { return holdRow<UserMenuSheet>(HomeTabPage::Tab::chats, bob->id()); }

    static ChatMenuRow *entry(QWidget *sheet, const char *name)
    {
        return sheet ? sheet->findChild<ChatMenuRow *>(QLatin1String(name)) : nullptr;
    }

    // The block entry loads when its menu opens, and its text means something once that ends. The
    // result is null when the menu did not open.
    ChatMenuRow *settledBlockEntry()
    {
        ChatMenuRow *block = entry(bobsMenu(), "blockEntry");
        if (block)
            waitUntil([&] { return !block->isLoading(); });
        return block;
    }

    void click(QWidget *widget)
    {
        // The null check comes first, so a menu or entry that was not found ends in a failed
        // assertion and not in a crash.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Walks through all widgets of that name, since a hidden one may share it with the one on
    // screen. Gives null when none becomes visible in time.
    QWidget *shown(const QString &name) const
    {
        QWidget *found = nullptr;
        waitUntil([&] {
            for (QWidget *w : window->findChildren<QWidget *>(name)) {
                if (w->isVisible())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }

    // The snack on screen, taken off so that the next one shows at once.
    std::pair<QString, bool> takeSnack()
    {
        SnackBar *bar = nullptr;
        waitUntil([&] { return (bar = static_cast<SnackBar *>(nav()->currentSnackBar())) != nullptr; });
        if (!bar)
            return {};
        // The flag is true when the background is exactly opaque 255, 82, 82, the red the tests
        // expect for some messages.
        const std::pair<QString, bool> seen { bar->text(), bar->background() == QColor::fromRgba(0xFFFF5252) };
        delete bar;
        return seen;
    }

    bool closed() const
    {
        return waitUntil([this] { return nav()->overlays().isEmpty(); });
    }

    // Take `loads` before the action that should reload. With 1 taken before, a count of 2 proves
    // that a new load began, and the second condition that it has ended; isLoading alone could be
    // false before the load starts.
    bool reloadedFrom(int loads) const
    {
        return waitUntil([&] { return home->view().loadsStarted() > loads && !home->view().isLoading(); });
    }

    // Declared first, so it is destroyed last, after whatever client or window a test left behind.
    TestServer server;
    std::unique_ptr<TestClient> alice, bob;
    std::unique_ptr<MainWindow> window;
    UsersListScreen *home = nullptr;
};

TEST_F(ChatListMenusEndToEndTest, AliceFilesBobIntoAFolderThroughThePickerAndItsChipAdmitsHim)
{
    // Folder 7 starts out empty, so bob can be in it later only through the picker.
    TestFolders::of(server).set(alice->id(),
        QJsonArray { QJsonObject { { "id", 7 }, { "name", "Работа" }, { "icon", "work" }, { "items", QJsonArray() } } });
    // Carol is the counter-check: she stays out of the folder and must vanish once its chip
    // filters the list. She is created before the home loads, so that load can include her.
    const qint64 carol = server.createUser(QStringLiteral("carol")).id;
    openHome();

    click(entry(bobsMenu(), "foldersEntry"));
    // The picker has to be the top overlay before its rows are searched; until then the last
    // overlay may still be the menu.
    ASSERT_TRUE(waitUntil([&] { return !nav()->overlays().isEmpty() && qobject_cast<FolderPickerDialog *>(nav()->overlays().last()); }));
    // Counted with the picker open and just before the click, so the reload seen afterwards comes
    // from the folder change.
    const int loads = home->view().loadsStarted();
    click(nav()->overlays().last()->findChild<ChatMenuRow *>(QStringLiteral("folderRow")));
    EXPECT_EQ(takeSnack().first, QStringLiteral("Добавлено в папку"));
    ASSERT_TRUE(reloadedFrom(loads));

    // The chip's object name ends in the folder id, here 7.
    click(shown(QStringLiteral("folderChip_7")));
    ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == 7; }));
    EXPECT_GE(home->chatsModel().rowOfId(bob->id()), 0);
    // Bob's row alone would also be there in an unfiltered list; carol's -1 shows that the filter
    // works.
    EXPECT_EQ(home->chatsModel().rowOfId(carol), -1);
}

TEST_F(ChatListMenusEndToEndTest, AliceBlocksBobAndARefusedUnblockLeavesHimBlocked)
{
    openHome();
    ChatMenuRow *block = settledBlockEntry();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text(), QStringLiteral("Заблокировать пользователя"));
    click(block);
    // The expected snack is red although the block succeeded.
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Пользователь заблокирован"), true));
    // The old sheet must be gone before the next hold, which looks at the top overlay and needs
    // the list free for the mouse.
    ASSERT_TRUE(closed());

    block = settledBlockEntry();
    ASSERT_NE(block, nullptr);
    // The new menu offers the opposite action, so it has picked up the block made a moment ago.
    EXPECT_EQ(block->text(), QStringLiteral("Разблокировать"));
    // From here the test server turns unblocking down, and bob must stay in alice's block list.
    TestChatState::of(server).unblockRefused = true;
    click(block);
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Ошибка"), true));
    ASSERT_TRUE(closed());

    block = settledBlockEntry();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text(), QStringLiteral("Разблокировать"));
    // Read from the server's own record, so the check does not depend on what the menu shows.
    EXPECT_TRUE(TestChatState::of(server).blocks.value(alice->id()).contains(bob->id()));
    // No entry was clicked in this third menu, so the test closes it itself.
    nav()->pop();
    EXPECT_TRUE(closed());
}

TEST_F(ChatListMenusEndToEndTest, AliceDeletesTheChatWithBobOnTheServerAndInHerBoxForGood)
{
    TestMessages &messages = TestMessages::of(server);
    for (const char *text : { "привет", "как дела?" })
        messages.add(QJsonObject { { "sender_id", bob->id() }, { "receiver_id", alice->id() }, { "text", text } });
    messages.add(QJsonObject { { "sender_id", alice->id() }, { "receiver_id", bob->id() }, { "text", "хорошо" } });
    // The same three messages go into alice's local store, so the delete has two places to clear.
    for (const QJsonObject &m : messages.between(alice->id(), bob->id()))
        alice->messages().save(ChatMessage(m));
    // Written offline, not yet sent.
    alice->messages().saveOwnCopy(ChatMessage(QJsonObject { { "id", -9 }, { "sender_id", alice->id() },
        { "receiver_id", bob->id() }, { "text", "ещё в очереди" }, { "status", "pending" } }));
    openHome();

    click(entry(bobsMenu(), "deleteEntry"));
    click(shown(QStringLiteral("confirm")));
    EXPECT_EQ(takeSnack().first, QStringLiteral("Чат успешно удален"));
    EXPECT_TRUE(messages.between(alice->id(), bob->id()).isEmpty());
    // Both sides ask the server: the history is gone for bob as well, not just for alice.
    EXPECT_TRUE(runTask(bob->api().fetchMessages(alice->id())).isEmpty());
    EXPECT_TRUE(runTask(alice->api().fetchMessages(bob->id())).isEmpty());

    // A new run of alice's program, offline: nothing of the chat, and
    // nothing for the offline queue to send into it.
    window.reset();
    // The home went with the window, so the pointer must not be used again. Its pending deletions
    // are flushed before alice's client is replaced.
    home = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the server down, the restarted client can show only what its own store kept, and
    // nothing can be fetched to fill it again.
    server.stop();
    alice = TestClient::restart(server, std::move(alice));
    EXPECT_TRUE(alice->messages().loadConversation(bob->id(), std::nullopt).isEmpty());
    EXPECT_TRUE(alice->messages().pendingMessages().isEmpty());
    // Back on the same port, so the address the restarted client was given still leads to the
    // server.
    server.start(server.port());
    ASSERT_TRUE(alice->connect());
    // The queue would send the message with id -9 now if the delete had left it in the store.
    runTask(alice->queue().sync());
    EXPECT_TRUE(messages.between(alice->id(), bob->id()).isEmpty());
}

TEST_F(ChatListMenusEndToEndTest, AliceLeavesBobsGroupAndBobsMemberListLacksHer)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Команда"), { alice->id() });
    // The starting point: create counts the owner as well, so bob and alice make 2.
    ASSERT_EQ(runTask(bob->api().getGroupMembers(group)).size(), 2);
    openHome();

    auto *sheet = holdRow<GroupMenuSheet>(HomeTabPage::Tab::groups, group);
    click(entry(sheet, "leaveEntry"));
    click(shown(QStringLiteral("confirm")));
    // The row leaves with the reload that follows the server's answer, so the members are read
    // after both have finished.
    ASSERT_TRUE(waitUntil([&] { return home->groupsModel().rowOfId(group) < 0 && !home->view().isLoading(); }));
    const QJsonArray members = runTask(bob->api().getGroupMembers(group));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.first().toObject().value(QLatin1String("id")).toInteger(), bob->id());
}

TEST_F(ChatListMenusEndToEndTest, ProfileAndSettingsOpenTheirPagesAndTheHomeReloadsWhenTheyClose)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Команда"), { alice->id() });
    openHome();

    click(entry(bobsMenu(), "profileEntry"));
    ASSERT_TRUE(waitUntil([&] { return nav()->top()->objectName() == QString(UserProfileRoute::name); }));
    // Counted while the profile is still on top, so the load that follows belongs to its closing.
    int loads = home->view().loadsStarted();
    nav()->pop();
    EXPECT_TRUE(reloadedFrom(loads));

    click(entry(holdRow<GroupMenuSheet>(HomeTabPage::Tab::groups, group), "settingsEntry"));
    ASSERT_TRUE(waitUntil([&] { return nav()->top()->objectName() == QString(GroupSettingsRoute::name); }));
    // Counted afresh, because closing the profile has already raised the number.
    loads = home->view().loadsStarted();
    nav()->pop();
    EXPECT_TRUE(reloadedFrom(loads));
}

} // namespace
