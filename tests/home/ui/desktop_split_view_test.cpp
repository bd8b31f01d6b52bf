// The home's split view offscreen against the local test server, with real
// input: the layout choice, the side panel, the handles, the folding list,
// the right pane and its side screens, the quick actions and the keys.
#include "conversation/chat_tabs_provider.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/two_client_screen_fixture.h"
#include "core/app/app_settings_provider.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/panel_resize_handle.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "groups/ui/create_group_dialog.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/desktop_split_view.h"
#include "home/ui/folder_editor_dialog_widget.h"
#include "home/ui/home_screens.h"
#include "home/ui/home_search_entry.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "platform/preferences.h"
#include "profile/ui/profile_screens.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "support/default_theme.h"
#include "support/route_probe.h"
#include "support/run_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds alice's home in the fixture's window and drives it through small helpers: open() makes
// and loads the home, the click and drag helpers send input, and shown() and gone() look widgets
// up by name. State is read at three levels that must agree: the home's view and tab providers,
// the list models, and the widgets laid out in the split view. Settings live in alice's context,
// not in the home, so they outlast a second open(), while the view's own state starts over.
class DesktopSplitViewTest : public TwoClientScreenFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because it makes alice's context, whose registry is filled
        // next.
        TwoClientScreenFixture::SetUp();
        ScreenRegistry &screens = alice->context->screens();
        // The QR card route goes to a probe that records every opening in opened, so a test can
        // read the arguments the card was given.
        probeRoute<ProfileQrRoute>(screens, opened);
        registerCoreScreens(screens);
        registerHomeScreens(screens);
        registerConversationScreens(screens);
        registerGroupsScreens(screens);
        window->resize(1280, 720);
    }

    void TearDown() override
    {
        // The pointer is dropped before the base fixture takes down what it points into.
        home = nullptr;
        TwoClientScreenFixture::TearDown();
    }

    AppSettingsProvider &settings() const { return alice->context->appSettings(); }
    // Valid only after open(), since it reads through home.
    DesktopSplitView *split() const { return home->splitView(); }

    // Alice's home, pushed, after its first load.
    UsersListScreen *open(const QString &name = QStringLiteral("Анна"))
    {
        // Each call builds a new home and removes the former one from the navigator, so widgets
        // taken from an earlier open() must not be used afterwards.
        home = new UsersListScreen(*alice->context, alice->id(), name, std::nullopt);
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        EXPECT_TRUE(waitUntil([this] { return !home->view().isLoading(); }));
        // At 800 pixels or less no split will come, so the width test ends the wait at once for
        // the narrow layout.
        EXPECT_TRUE(waitUntil([this] { return home->isSplit() || window->width() <= 800; }));
        return home;
    }

    // The visible widget of that name inside parent, once one shows.
    template <typename T = QWidget> T *shown(QWidget *parent, const QString &name) const
    {
        T *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            // The whole subtree is searched afresh on each poll. Hidden namesakes do not count,
            // the last visible one wins, and a timeout gives null.
            for (T *candidate : parent->findChildren<T *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }

    bool gone(QWidget *parent, const QString &name) const
    {
        // Only posted events are let through; there is no wait for a slow change. Callers first
        // wait for the end state, such as a width, and then ask what is gone.
        waitForPosted();
        for (QWidget *candidate : parent->findChildren<QWidget *>(name)) {
            if (candidate->isVisible())
                return false;
        }
        return true;
    }

    void click(QWidget *widget)
    {
        // A null from shown() ends up here as a recorded failure; the test itself runs on, as
        // ASSERT leaves just this helper.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void clickRow(qint64 id)
    {
        QListView *list = home->chatsPage()->list();
        // There is no wait for the row: the chats tab must be current and the list loaded, which
        // holds after open().
        const int row = home->chatsModel().rowOfId(id);
        ASSERT_GE(row, 0) << id;
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // The click lands a quarter of the width left of the centre: for a row 360 wide from 0, at
        // 179 - 90 = 89.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    }

    void clickGroupRow(qint64 id)
    {
        // The groups list has to be visible for the click, so its tab is opened first and the
        // chats tab restored afterwards. A test that needs the groups tab current must set it
        // again.
        home->view().setCurrentTab(1);
        QListView *list = home->groupsPage()->list();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && home->groupsModel().rowOfId(id) >= 0; }));
        const QRect rect = list->visualRect(list->model()->index(home->groupsModel().rowOfId(id), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
        home->view().setCurrentTab(0);
    }

    // Null while the pane holds the empty widget or a side screen, which is why tests wait for it
    // before using it.
    ChatScreen *paneChat() const { return qobject_cast<ChatScreen *>(split()->paneChat()); }

    // A real drag of the handle by dx, in one movement.
    void drag(QWidget *handle, int dx)
    {
        // All points are relative to the handle. A single move carries the whole dx, so a limit
        // meets the full step and not a run of small ones.
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    // Openings are appended in order, and tests read them by index.
    QList<OpenedScreen> opened;
    UsersListScreen *home = nullptr;
};

TEST_F(DesktopSplitViewTest, AboveEightHundredPixelsTheSplitViewShowsAndCrossingBackKeepsEveryViewState)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    // Folder 4 holds bob's chat, so selecting it later is a real choice that a lost state would
    // undo.
    TestFolders::of(server).set(alice->id(),
        QJsonArray { QJsonObject { { "id", 4 }, { "name", "Работа" },
            { "items", QJsonArray { QJsonObject { { "target_id", bob->id() }, { "group_id", 0 } } } } } });
    // 800 is the widest window without a split and 801 the narrowest with one, so these two widths
    // pin the border exactly.
    window->resize(800, 720);
    open();
    EXPECT_FALSE(home->isSplit());
    EXPECT_NE(shown(home, QStringLiteral("createButton")), nullptr);

    window->resize(801, 720);
    ASSERT_TRUE(waitUntil([&] { return home->isSplit(); }));
    EXPECT_TRUE(gone(home, QStringLiteral("createButton")));
    // Its five parts, left to right.
    const QList<QWidget *> parts { split()->sidePanel(), split()->sideHandle(), split()->listContainer(),
        split()->listHandle(), shown(home, QStringLiteral("rightPane")) };
    // Each part must start strictly to the right of the one before; two parts at the same x would
    // fail.
    for (int i = 1; i < parts.size(); ++i)
        EXPECT_LT(parts[i - 1]->geometry().x(), parts[i]->geometry().x()) << i;
    auto *search = shown<HomeSearchEntry>(split(), QStringLiteral("searchEntry"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->showsShortcutBadge());
    auto *tabs = shown<QTabBar>(split(), QStringLiteral("homeTabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->height(), 38);
    // The chats page itself has to sit inside the split view's container.
    EXPECT_TRUE(split()->listContainer()->isAncestorOf(home->chatsPage()));

    // Bob's tab opens first and the group's second, so the group is tab 1, the index expected
    // after each crossing.
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr; }));
    clickGroupRow(group);
    ASSERT_TRUE(waitUntil([&] { return home->chatTabs().tabs().size() == 2; }));
    click(shown(split(), QStringLiteral("folderEntry_4")));
    ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == 4; }));
    click(shown(split(), QStringLiteral("compactToggle")));
    ASSERT_TRUE(waitUntil([&] { return home->view().isSidePanelCompact(); }));
    // clickGroupRow() put the chats tab back. Setting 1 here gives the tab, like the folder and
    // the compact panel, a value other than its starting one, so a reset would show.
    home->view().setCurrentTab(1);
    QWidget *chat = split()->paneChat();

    // The window is at 801 now, so the loop crosses the border once in each direction.
    for (const int width : { 800, 801 }) {
        window->resize(width, 720);
        ASSERT_TRUE(waitUntil([&] { return home->isSplit() == (width > 800); })) << width;
        EXPECT_EQ(home->view().selectedFolderId(), 4) << width;
        EXPECT_TRUE(home->view().isSidePanelCompact()) << width;
        EXPECT_EQ(home->view().currentTab(), 1) << width;
        EXPECT_EQ(home->chatTabs().tabs().size(), 2) << width;
        EXPECT_EQ(home->chatTabs().selectedIndex(), 1) << width;
        EXPECT_EQ(home->view().selectedGroupId(), group) << width;
        // Pointer equality: the chat must survive even the narrow layout, where the split view is
        // not in use.
        EXPECT_EQ(split()->paneChat(), chat) << width << ": the pane's chat lives on";
        // Only the split view draws the open chat's row selected.
        EXPECT_EQ(
            home->groupsModel().selectedId(), width > 800 ? std::optional<qint64>(group) : std::nullopt);
    }
}

TEST_F(DesktopSplitViewTest, TheSideHandleStopsAtItsLimitAndKeepsTheWidthAcrossARestart)
{
    // The start is 10 pixels short of the largest width, 350.
    runTask(settings().update({ .sidebarWidth = 340.0 }));
    open();
    PanelResizeHandle *handle = split()->sideHandle();
    // 340 + 20 = 360 is past the limit. The whole step is refused, not cut to 350, so the stored
    // width stays 340.
    drag(handle, 20);
    EXPECT_EQ(settings().sidebarWidth(), 340.0);
    EXPECT_EQ(split()->sidePanel()->width(), 340);
    // 340 + 10 = 350 lands exactly on the limit and is accepted.
    drag(handle, 10);
    EXPECT_EQ(settings().sidebarWidth(), 350.0);
    ASSERT_TRUE(waitUntil([&] { return split()->sidePanel()->width() == 350; }));

    // The list starts at its default 360, and 360 - 30 = 330.
    drag(split()->listHandle(), -30);
    EXPECT_EQ(settings().chatListWidth(), 330.0);
    ASSERT_TRUE(waitUntil([&] { return split()->listContainer()->width() == 330; }));

    // A second provider on the same preferences plays the restarted app: it knows only what was
    // written there.
    AppSettingsProvider restarted(alice->context->preferences());
    runTask(restarted.load());
    EXPECT_EQ(restarted.sidebarWidth(), 350.0);
    EXPECT_EQ(restarted.chatListWidth(), 330.0);
}

TEST_F(DesktopSplitViewTest, StoredWidthsThatAreNoNumberOrOutOfBoundsLayOutAtTheNearestLimitAndStayStored)
{
    // One bad stored value: store writes it straight into the preferences, and the two numbers are
    // the widths the layout must then show.
    struct Case
    {
        const char *name;
        std::function<void(Preferences &)> store;
        int sidePanel;
        int list;
    };
    // NaN compares false with everything, so a plain range check lets it through. It has to be
    // caught by itself, and gives the default widths 240 and 360.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "NaN",
            [&](Preferences &p) {
                p.setDouble(QStringLiteral("sidebarWidth"), nan);
                p.setDouble(QStringLiteral("chatListWidth"), nan);
            },
            240, 360 },
        { "-1e308",
            [](Preferences &p) {
                // Far below the range the layout takes the lower limits, 70 for the side panel and
                // 200 for the list; the mirrored case gives the upper ones, 350 and 500.
                p.setDouble(QStringLiteral("sidebarWidth"), -1e308);
                p.setDouble(QStringLiteral("chatListWidth"), -1e308);
            },
            70, 200 },
        { "1e308",
            [](Preferences &p) {
                p.setDouble(QStringLiteral("sidebarWidth"), 1e308);
                p.setDouble(QStringLiteral("chatListWidth"), 1e308);
            },
            350, 500 },
        { "abc",
            [](Preferences &p) {
                // A text where a number belongs cannot be read as a width, so the defaults apply
                // as they do for NaN.
                p.setString(QStringLiteral("sidebarWidth"), QStringLiteral("abc"));
                p.setString(QStringLiteral("chatListWidth"), QStringLiteral("abc"));
            },
            240, 360 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences &prefs = alice->context->preferences();
        // Writing past the settings provider is what lets a bad value in; load() then has to cope
        // with it as at a start.
        c.store(prefs);
        runTask(settings().load());
        // Both values are read as a number and as a string, since a case may store either; -7
        // marks a missing number. Comparing texts also makes NaN equal to itself, which it would
        // not be as a double.
        const auto stored = [&prefs] {
            QStringList values;
            for (const char *key : { "sidebarWidth", "chatListWidth" })
                values << QString::number(prefs.getDouble(QLatin1String(key)).value_or(-7))
                       << prefs.getString(QLatin1String(key)).value_or(QString());
            return values;
        };
        // Taken after load(), so the comparison below covers just the building and laying out of
        // the home.
        const QStringList before = stored();
        open();
        EXPECT_EQ(split()->sidePanel()->width(), c.sidePanel);
        EXPECT_EQ(split()->listContainer()->width(), c.list);
        // Laying out stores nothing.
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(DesktopSplitViewTest, TheListFoldsFromTheChatHeaderAndEitherShowListButtonUnfoldsIt)
{
    open();
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr; }));
    QWidget *pane = shown(home, QStringLiteral("rightPane"));
    // Both widths are noted before folding, to check later that the pane gains exactly what the
    // list gives up.
    const int paneWidth = pane->width();
    const int listWidth = split()->listContainer()->width();
    ASSERT_EQ(listWidth, 360);
    EXPECT_TRUE(gone(split()->sidePanel(), QStringLiteral("showListEntry")));

    click(shown(paneChat(), QStringLiteral("chatListToggle")));
    ASSERT_TRUE(waitUntil([&] { return split()->listContainer()->width() == 0; }));
    EXPECT_TRUE(settings().isChatListCollapsed());
    // The pane must grow by the full 360 the list had, with nothing lost between them. It is
    // waited for because the layout may settle after the list reaches 0.
    EXPECT_TRUE(waitUntil([&] { return pane->width() == paneWidth + listWidth; }));
    EXPECT_NE(paneChat(), nullptr) << "the chat stays in the pane";
    EXPECT_TRUE(split()->listHandle()->isVisible());
    // A folded container still exists, so it must let mouse events pass; unfolding has to clear
    // the attribute again.
    EXPECT_TRUE(split()->listContainer()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The panel's entry unfolds it.
    click(shown(split()->sidePanel(), QStringLiteral("showListEntry")));
    ASSERT_TRUE(waitUntil([&] { return split()->listContainer()->width() == 360; }));
    EXPECT_FALSE(settings().isChatListCollapsed());
    EXPECT_FALSE(split()->listContainer()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Folded again with nothing in the pane: the empty pane's button, at its top left.
    runTask(settings().update({ .isChatListCollapsed = true }));
    // Selecting -1 empties the pane but closes no tab.
    home->chatTabs().select(-1);
    QWidget *button = shown(split()->emptyPane(), QStringLiteral("showListButton"));
    ASSERT_NE(button, nullptr);
    // The position is relative to the button's parent and is right only once the layout has run,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return button->pos() == QPoint(16, 16); }));
    click(button);
    ASSERT_TRUE(waitUntil([&] { return !settings().isChatListCollapsed(); }));
    EXPECT_TRUE(gone(split()->emptyPane(), QStringLiteral("showListButton")));
}

TEST_F(DesktopSplitViewTest, TheChatsEntryIsLitOnlyWithTheEmptyPaneAndUnfoldsAFoldedList)
{
    open();
    // The entry is looked up again on each call, after posted events have run. One that is not
    // shown counts as not lit.
    const auto lit = [&](const char *entry) {
        waitForPosted();
        auto *button = shown<SidePanelEntry>(split()->sidePanel(), QLatin1String(entry));
        return button && button->isSelected();
    };
    EXPECT_TRUE(lit("chatsEntry"));
    EXPECT_EQ(split()->paneContent(), split()->emptyPane());
    // The client ships no picture of its mark: the pane draws the glyph.
    EXPECT_TRUE(split()->emptyPane()->usesFallbackMark());
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr; }));
    EXPECT_FALSE(lit("chatsEntry"));
    // Folding first makes the single click below prove two effects: it empties the pane and
    // unfolds the list.
    runTask(settings().update({ .isChatListCollapsed = true }));
    click(shown(split()->sidePanel(), QStringLiteral("chatsEntry")));
    ASSERT_TRUE(waitUntil([&] { return split()->paneContent() == split()->emptyPane(); }));
    EXPECT_TRUE(lit("chatsEntry"));
    EXPECT_FALSE(settings().isChatListCollapsed());
    EXPECT_EQ(home->view().selectedPeerId(), std::nullopt);
    // The selection is gone while bob's tab stays in the strip, ready to be chosen again.
    EXPECT_EQ(home->chatTabs().tabs().size(), 1);
}

TEST_F(DesktopSplitViewTest, TheQuickActionsOpenSavedMessagesAsATabTheAssistantLitAndTheQrCardWithTheHandle)
{
    // The handle is written to the server's account, so the card can show it only by asking for
    // the profile.
    server.accounts().find(alice->id())->profile.insert(QStringLiteral("handle"), QStringLiteral("anna_h"));
    // The name the home knows may be someone else's handle: never the card's.
    open(QStringLiteral("bob"));
    const auto lit = [&](const char *entry) {
        waitForPosted();
        auto *button = shown<SidePanelEntry>(split()->sidePanel(), QLatin1String(entry));
        return button && button->isSelected();
    };

    click(shown(split()->emptyPane(), QStringLiteral("savedMessagesAction")));
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr; }));
    // Saved messages are a chat with oneself: the peer is alice's own id, and the tab carries a
    // fixed title in place of her name.
    EXPECT_EQ(paneChat()->chat().peerId(), alice->id());
    EXPECT_EQ(home->chatTabs().tabs().at(0).title, QStringLiteral("Избранное"));
    EXPECT_EQ(home->view().selectedPeerId(), alice->id());
    EXPECT_EQ(home->chatsModel().selectedId(), alice->id());

    // The quick actions sit on the empty pane, so each one needs the pane emptied before it can be
    // clicked.
    home->chatTabs().select(-1);
    click(shown(split()->emptyPane(), QStringLiteral("assistantAction")));
    ASSERT_TRUE(waitUntil([&] { return home->view().isAssistantOpen(); }));
    // Opening from the quick action must light the same side panel entry as opening from the panel
    // would.
    EXPECT_TRUE(lit("assistantEntry"));
    EXPECT_FALSE(lit("chatsEntry"));
    EXPECT_EQ(split()->paneContent()->objectName(), QStringLiteral("AiChatScreen"));

    home->showHome();
    click(shown(split()->emptyPane(), QStringLiteral("qrCardAction")));
    // The probe's record is awaited first; its arguments are read next by index.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.at(0).as<ProfileQrScreenArguments>().handle, QStringLiteral("anna_h"));
    EXPECT_EQ(opened.at(0).as<ProfileQrScreenArguments>().userId, alice->id());
    ASSERT_TRUE(
        waitUntil([&] { return split()->paneContent()->objectName() == QStringLiteral("ProfileQrScreen"); }));
    EXPECT_EQ(navigator()->top(), home) << "in the pane, not pushed";
    // The QR card has no entry of its own in the panel, so none of these may be lit.
    for (const char *entry : { "chatsEntry", "assistantEntry", "settingsEntry" })
        EXPECT_FALSE(lit(entry)) << entry;

    // No handle on the profile: the card gets the empty text (and uses the id).
    server.accounts().find(alice->id())->profile.remove(QStringLiteral("handle"));
    home->showHome();
    click(shown(split()->emptyPane(), QStringLiteral("qrCardAction")));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    // QString() compares equal to any empty text, null or not.
    EXPECT_EQ(opened.at(1).as<ProfileQrScreenArguments>().handle, QString());
}

TEST_F(DesktopSplitViewTest, BackInASideScreenBringsTheEmptyPaneKeepsTheHomeAndReloadsIt)
{
    open();
    // One way into a side screen and one way out: entry is clicked in the panel, screen is the
    // object name the pane must then show, and how is a button's name or the Escape key.
    struct Case
    {
        const char *entry;
        const char *screen;
        const char *how;
    };
    for (const Case &c : { Case { "settingsEntry", "SettingsScreen", "backButton" },
             Case { "assistantEntry", "AiChatScreen", "backButton" },
             Case { "settingsEntry", "SettingsScreen", "Escape" } }) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.how);
        click(shown(split()->sidePanel(), QLatin1String(c.entry)));
        ASSERT_TRUE(
            waitUntil([&] { return split()->paneContent()->objectName() == QLatin1String(c.screen); }));
        QWidget *side = split()->paneContent();
        // The counter is read before going back, so a higher value afterwards can come only from a
        // load started since.
        const int loads = home->view().loadsStarted();
        if (QLatin1String(c.how) == QLatin1String("Escape")) {
            window->activateWindow();
            // The key goes to the native window, not to a chosen widget, so it takes the route a
            // real press takes. That needs the window to be active.
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        } else {
            click(shown(side, QLatin1String(c.how)));
        }
        ASSERT_TRUE(waitUntil([&] { return split()->paneContent() == split()->emptyPane(); }));
        EXPECT_EQ(navigator()->top(), home);
        // All three marks of an open side screen must be cleared together, or the panel would
        // light an entry beside an empty pane.
        EXPECT_TRUE(home->view().sideScreen().isEmpty());
        EXPECT_FALSE(home->view().isSettingsOpen());
        EXPECT_FALSE(home->view().isAssistantOpen());
        // Waiting for the load to finish as well keeps it from running into the next case's count.
        EXPECT_TRUE(
            waitUntil([&] { return home->view().loadsStarted() > loads && !home->view().isLoading(); }));
    }
}

TEST_F(DesktopSplitViewTest, ACompactPanelIsSeventyTwoPixelsOfIconsWithRedDotsAndNoCreateAction)
{
    // Stored before the home is built, so the panel opens at 300 and the later numbers start from
    // there.
    alice->context->preferences().setDouble(QStringLiteral("sidebarWidth"), 300.0);
    runTask(settings().load());
    // Bob's three unread messages are what folder 1 must add up to, as he is its one member.
    server.accounts().find(bob->id())->data.insert(
        QStringLiteral("list_entry"), QJsonObject { { "unread_count", 3 } });
    TestFolders::of(server).set(alice->id(),
        QJsonArray {
            QJsonObject { { "id", 1 }, { "name", "Друзья" },
                { "items", QJsonArray { QJsonObject { { "target_id", bob->id() }, { "group_id", 0 } } } } },
            QJsonObject { { "id", 2 }, { "name", "Пусто" }, { "items", QJsonArray() } } });
    open();
    DesktopSidePanel *panel = split()->sidePanel();
    EXPECT_EQ(panel->width(), 300);
    ASSERT_NE(shown(panel, QStringLiteral("createFolder")), nullptr);
    EXPECT_NE(shown(panel, QStringLiteral("productName")), nullptr);
    EXPECT_EQ(shown<SidePanelEntry>(panel, QStringLiteral("folderEntry_1"))->badge(), 3);
    // An empty folder has no badge at all, which is not the same as a badge of 0.
    EXPECT_EQ(shown<SidePanelEntry>(panel, QStringLiteral("folderEntry_2"))->badge(), std::nullopt);

    click(shown(panel, QStringLiteral("compactToggle")));
    // The width is awaited before the gone() checks, which do not wait for the panel to change.
    ASSERT_TRUE(waitUntil([&] { return panel->width() == DesktopSidePanel::kCompactWidth; }));
    EXPECT_TRUE(gone(panel, QStringLiteral("createFolder")));
    EXPECT_TRUE(gone(panel, QStringLiteral("productName")));
    EXPECT_TRUE(gone(panel, QStringLiteral("foldersTitle")));
    EXPECT_NE(shown(panel, QStringLiteral("foldersDots")), nullptr);
    EXPECT_EQ(shown<SidePanelEntry>(panel, QStringLiteral("folderEntry_1"))->badge(), 3);
    // Its handle still changes the stored width.
    drag(split()->sideHandle(), -10);
    EXPECT_EQ(settings().sidebarWidth(), 290.0);
    EXPECT_EQ(panel->width(), DesktopSidePanel::kCompactWidth);

    click(shown(panel, QStringLiteral("compactToggle")));
    ASSERT_TRUE(waitUntil([&] { return panel->width() == 290; }));

    // "Создать" opens the folder editor over the home.
    click(shown(panel, QStringLiteral("createFolder")));
    // The editor is an overlay of the navigator, so it is found as the last overlay and not as the
    // top screen.
    ASSERT_TRUE(waitUntil([&] {
        return !navigator()->overlays().isEmpty()
            && qobject_cast<FolderEditorDialogWidget *>(navigator()->overlays().last()) != nullptr;
    }));
    // With an overlay open, pop() closes that and leaves the home in place.
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
}

TEST_F(DesktopSplitViewTest, TappingTheSelectedFolderShowsAllChatsAndAnotherSelectsIt)
{
    TestFolders::of(server).set(alice->id(),
        QJsonArray { QJsonObject { { "id", 1 }, { "name", "A" }, { "items", QJsonArray() } },
            QJsonObject { { "id", 2 }, { "name", "B" }, { "items", QJsonArray() } } });
    open();
    DesktopSidePanel *panel = split()->sidePanel();
    // The steps are select 1, click it again to clear, select 1 once more, then go straight to 2.
    // The last step shows that another folder replaces the selection without clearing it first.
    for (const auto &[entry, selected] :
        std::initializer_list<std::pair<const char *, std::optional<qint64>>> { { "folderEntry_1", 1 },
            { "folderEntry_1", std::nullopt }, { "folderEntry_1", 1 }, { "folderEntry_2", 2 } }) {
        click(shown(panel, QLatin1String(entry)));
        ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == selected; })) << entry;
        // With no folder selected there is no folder entry to check for being lit.
        if (!selected)
            continue;
        EXPECT_TRUE(waitUntil([&] {
            auto *lit = shown<SidePanelEntry>(panel, QStringLiteral("folderEntry_%1").arg(*selected));
            return lit && lit->isSelected();
        }));
    }
}

TEST_F(DesktopSplitViewTest, ControlOrMetaKAndControlNReachTheHomeFromThePanesComposerAndOtherKeysReachIt)
{
    open();
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr && paneChat()->composer() != nullptr; }));
    auto *composer = qobject_cast<MessageComposer *>(paneChat()->composer());
    ASSERT_NE(composer, nullptr);
    RichTextEditor *editor = composer->editor();
    // The composer can take the focus only in an active window.
    window->activateWindow();
    // Run before each key press, since the screen or dialog opened by the previous key may have
    // taken the focus. It returns a bool so the test can assert on it.
    const auto focusComposer = [&] {
        click(editor);
        return waitUntil([&] { return editor->hasFocus(); });
    };

    for (const Qt::KeyboardModifier modifier : { Qt::ControlModifier, Qt::MetaModifier }) {
        ASSERT_TRUE(focusComposer());
        // Sent to the window, so Qt delivers it by focus: the shortcut has to work although the
        // composer is the widget being typed in.
        QTest::keyClick(window->windowHandle(), Qt::Key_K, modifier);
        // The search is pushed as a full screen, so the top of the navigator changes, unlike with
        // the dialog below.
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() != home; })) << modifier;
        EXPECT_EQ(navigator()->top()->objectName(), QStringLiteral("GlobalSearchScreen"));
        // Read while the search is still open, so that just a load started by closing it counts.
        const int loads = home->view().loadsStarted();
        navigator()->pop();
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == home; }));
        EXPECT_TRUE(waitUntil([&] { return home->view().loadsStarted() > loads; })) << "reloads on close";
    }

    ASSERT_TRUE(focusComposer());
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return !navigator()->overlays().isEmpty()
            && qobject_cast<CreateGroupDialog *>(navigator()->overlays().last()) != nullptr;
    }));
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));

    // Ctrl+M is the composer's to have.
    ASSERT_TRUE(focusComposer());
    // Counts presses of M that arrive at the editor and returns false, so the editor still handles
    // each one.
    struct Seen : QObject
    {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Other event types are ignored, such as the ShortcutOverride that Qt can send ahead
            // of a press; otherwise one key could count twice.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_M)
                ++keys;
            return false;
        }
    } seen;
    // Installed around this one key and removed right after it, as seen is a local object.
    editor->installEventFilter(&seen);
    QTest::keyClick(window->windowHandle(), Qt::Key_M, Qt::ControlModifier);
    editor->removeEventFilter(&seen);
    // Exactly one: the home neither swallows the key nor passes it on a second time.
    EXPECT_EQ(seen.keys, 1);
    EXPECT_EQ(navigator()->top(), home);
    EXPECT_TRUE(navigator()->overlays().isEmpty());
}

TEST_F(DesktopSplitViewTest, TheSelectedRowFollowsASwitchAndACloseInTheTabStrip)
{
    const qint64 group = TestGroups::of(server).create(bob->id(), QStringLiteral("Team"), { alice->id() });
    open();
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr; }));
    clickGroupRow(group);
    // Bob's chat was in the pane before, so the wait has to name the group and not just any chat.
    ASSERT_TRUE(waitUntil([&] { return paneChat() && paneChat()->chat().groupId() == group; }));
    ChatTabStrip *strip = paneChat()->tabStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->chips().size() == 2; }));
    EXPECT_EQ(home->groupsModel().selectedId(), group);

    // A chip switches to bob; the pane's chat and the list's row follow.
    click(strip->chips().at(0));
    ASSERT_TRUE(waitUntil([&] { return home->chatTabs().selectedIndex() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return paneChat() && paneChat()->chat().peerId() == bob->id(); }));
    // View and models are checked on both sides, because choosing a peer must also clear the
    // group, or two rows would be drawn selected.
    EXPECT_EQ(home->view().selectedPeerId(), bob->id());
    EXPECT_EQ(home->view().selectedGroupId(), std::nullopt);
    EXPECT_EQ(home->chatsModel().selectedId(), bob->id());
    EXPECT_EQ(home->groupsModel().selectedId(), std::nullopt);

    // Closing bob's tab leaves the group's selected.
    strip = paneChat()->tabStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->chips().size() == 2; }));
    click(ChatTabStrip::closeMark(strip->chips().at(0)));
    ASSERT_TRUE(waitUntil([&] { return home->chatTabs().tabs().size() == 1; }));
    // Closing the selected tab moves the selection to the one that is left instead of emptying the
    // pane.
    ASSERT_TRUE(waitUntil([&] { return paneChat() && paneChat()->chat().groupId() == group; }));
    EXPECT_EQ(home->view().selectedGroupId(), group);
    EXPECT_EQ(home->view().selectedPeerId(), std::nullopt);
    EXPECT_EQ(home->chatsModel().selectedId(), std::nullopt);

    // The last tab closed: no row, the empty pane.
    strip = paneChat()->tabStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->chips().size() == 1; }));
    click(ChatTabStrip::closeMark(strip->chips().at(0)));
    // Closing the last tab leaves nothing to select, so the pane returns to its empty widget.
    ASSERT_TRUE(waitUntil([&] { return split()->paneContent() == split()->emptyPane(); }));
    EXPECT_EQ(home->view().selectedGroupId(), std::nullopt);
    EXPECT_EQ(home->groupsModel().selectedId(), std::nullopt);
}

TEST_F(DesktopSplitViewTest, ThePanesChatIsMadeAgainOnlyWhenTheSelectedTabChangesSoItKeepsWhatWasTyped)
{
    open();
    clickRow(bob->id());
    ASSERT_TRUE(waitUntil([&] { return paneChat() != nullptr && paneChat()->composer() != nullptr; }));
    ChatScreen *chat = paneChat();
    RichTextEditor *editor = qobject_cast<MessageComposer *>(chat->composer())->editor();
    click(editor);
    // No Return follows, so the text stays in the editor as an unsent draft that a rebuilt chat
    // would lose.
    for (const QChar ch : QStringLiteral("черновик"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // The home reloads, the folder changes, the settings change, the same row is clicked again.
    runTask(home->view().loadData());
    home->view().selectFolder(std::nullopt);
    runTask(settings().update({ .chatListWidth = 300.0 }));
    clickRow(bob->id());
    // A rebuild might be posted rather than done at once, so pending events run before the
    // pointers are compared.
    waitForPosted();
    EXPECT_EQ(paneChat(), chat);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("черновик"));
    // The editor must still hang under the home, not just exist with its text.
    EXPECT_TRUE(home->isAncestorOf(editor));
}

TEST_F(DesktopSplitViewTest, HostileNamesFromTheUserAndTheServerStayPlainTextAndBreakNothing)
{
    const QString html = QStringLiteral("<img src=x onerror=alert(1)><b>Анна</b>");
    const QString huge = QString(10000, QLatin1Char('W'));
    // Each folder breaks the format in its own way: markup as a name, a name of 10000 letters with
    // a text for items, a number as a name, a text as an id, and control characters. One bad
    // folder must not take the others down.
    TestFolders::of(server).set(alice->id(),
        QJsonArray { QJsonObject { { "id", 1 }, { "name", html }, { "items", QJsonArray() } },
            QJsonObject { { "id", 2 }, { "name", huge }, { "icon", "<script>" }, { "items", "junk" } },
            QJsonObject { { "id", 3 }, { "name", 42 }, { "items", QJsonArray { 1, "x", QJsonValue::Null } } },
            QJsonObject { { "id", "4" }, { "name", "no number id" } },
            QJsonObject { { "id", 5 }, { "name", QStringLiteral("\u202Eevil\u0000\n\t") } } });
    for (const QString &name : { html, huge }) {
        // Every pass builds a new home, so the folder starts unselected and the panel wide again,
        // and the same clicks work twice.
        open(name);
        auto *greeting = shown<QLabel>(split()->emptyPane(), QStringLiteral("greeting"));
        ASSERT_NE(greeting, nullptr);
        // A QLabel guesses the format by default and would render the tags; plain text has to be
        // set explicitly.
        EXPECT_EQ(greeting->textFormat(), Qt::PlainText);
        EXPECT_TRUE(greeting->text().contains(name));
        // The pane stays within the window whatever the name's length.
        EXPECT_LE(split()->emptyPane()->width(), window->width());
        EXPECT_EQ(
            shown<SidePanelEntry>(split()->sidePanel(), QStringLiteral("folderEntry_1"))->look().label, html);
        // The full name stays in the entry's data even though no panel could show 10000 letters.
        EXPECT_EQ(
            shown<SidePanelEntry>(split()->sidePanel(), QStringLiteral("folderEntry_2"))->look().label, huge);
        // A name that is not a text becomes an empty label, and the folder stays in the list.
        EXPECT_EQ(shown<SidePanelEntry>(split()->sidePanel(), QStringLiteral("folderEntry_3"))->look().label,
            QString());
        EXPECT_TRUE(gone(split()->sidePanel(), QStringLiteral("folderEntry_4"))) << "an id that is no number";
        // Its items are a text and not a list, yet the folder can still be selected.
        click(shown(split()->sidePanel(), QStringLiteral("folderEntry_2")));
        ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == 2; }));
        click(shown(split()->sidePanel(), QStringLiteral("compactToggle")));
        ASSERT_TRUE(
            waitUntil([&] { return split()->sidePanel()->width() == DesktopSidePanel::kCompactWidth; }));
        // grab() paints the whole split view, so the drawing code runs with these names as well.
        EXPECT_TRUE(split()->grab().width() > 0);
    }
}

// The split view in both languages and themes at two sizes: the empty pane,
// two tabs, settings in the pane, the compact panel, the folded list.
TEST_F(DesktopSplitViewTest, PicturesOfTheSplitView)
{
    // The real settings page, so the pictures show it in the pane.
    registerProfileScreens(alice->context->screens());
    // Long names, a last message and an unread count fill the rows, so the pictures show more than
    // bare titles.
    const qint64 group
        = TestGroups::of(server).create(bob->id(), QStringLiteral("Команда проекта"), { alice->id() });
    server.accounts().find(bob->id())->data.insert(QStringLiteral("list_entry"),
        QJsonObject { { "last_message", "Созвонимся вечером" }, { "unread_count", 2 } });
    TestFolders::of(server).set(alice->id(),
        QJsonArray {
            QJsonObject { { "id", 7 }, { "name", "Работа" }, { "icon", "work" },
                { "items", QJsonArray { QJsonObject { { "target_id", bob->id() }, { "group_id", 0 } } } } },
            QJsonObject {
                { "id", 8 }, { "name", "Учёба" }, { "icon", "school" }, { "items", QJsonArray() } } });
    for (const char *language : { "ru", "en" }) {
        // Language and theme are set before open(), so the home is built in them.
        alice->context->locale().setLanguage(QLatin1String(language));
        for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
            applyDefaultTheme(brightness);
            // Both widths are above 800, so every picture shows the split layout.
            for (const QSize size : { QSize(900, 640), QSize(1600, 900) }) {
                window->resize(size);
                // Names the picture by language, theme and size, so no round overwrites another:
                // the Russian one at the smaller size starts with _ru_ and ends in _900x640.png.
                const QString suffix = QStringLiteral("_%1_%2_%3x%4.png")
                                           .arg(QLatin1String(language), shadeName(brightness))
                                           .arg(size.width())
                                           .arg(size.height());
                const auto picture = [&](const char *name) {
                    // EXPECT lets the remaining pictures be taken when one fails, and names the
                    // one that did.
                    EXPECT_TRUE(screenshot(QLatin1String(name) + suffix)) << name << qPrintable(suffix);
                };
                // The previous round ended with the list folded, and that setting outlives the
                // home. The rows can be clicked only in an unfolded list.
                runTask(settings().update({ .isChatListCollapsed = false }));
                open();
                picture("split_empty_pane");

                clickRow(bob->id());
                clickGroupRow(group);
                // The two clicks are not awaited one by one; two chips in the strip show that both
                // have taken effect.
                ASSERT_TRUE(waitUntil([&] {
                    return paneChat() && paneChat()->tabStrip()
                        && paneChat()->tabStrip()->chips().size() == 2;
                }));
                // Animations are stopped so the picture does not catch the chat halfway through a
                // movement.
                paneChat()->setAnimationsEnabled(false);
                picture("split_two_tabs");

                click(shown(split()->sidePanel(), QStringLiteral("settingsEntry")));
                ASSERT_TRUE(waitUntil([&] { return home->view().isSettingsOpen(); }));
                picture("split_settings_pane");

                // The panel is compacted while settings are open, and showHome() then empties the
                // pane for the picture.
                click(shown(split()->sidePanel(), QStringLiteral("compactToggle")));
                ASSERT_TRUE(waitUntil(
                    [&] { return split()->sidePanel()->width() == DesktopSidePanel::kCompactWidth; }));
                home->showHome();
                picture("split_compact_panel");

                runTask(settings().update({ .isChatListCollapsed = true }));
                ASSERT_TRUE(waitUntil([&] { return split()->listContainer()->width() == 0; }));
                // The button appears only with a folded list and an empty pane, and must be
                // showing before the picture is taken.
                ASSERT_NE(shown(split()->emptyPane(), QStringLiteral("showListButton")), nullptr);
                picture("split_folded_list");
            }
        }
    }
    // The last round leaves the list folded, so the setting is put back at the end.
    runTask(settings().update({ .isChatListCollapsed = false }));
}

} // namespace
