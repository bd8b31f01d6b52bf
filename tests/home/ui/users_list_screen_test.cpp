// The home screen offscreen against the local test server, with real input:
// its header, its two pages in every state, pull-to-refresh and the keys.
#include "conversation/chat_tabs_provider.h"
#include "conversation/conversation_routes.h"
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/pull_to_refresh.h"
#include "groups/group_settings_screen_view.h"
#include "groups/ui/group_settings_screen.h"
#include "groups/ui/create_group_dialog.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/empty_state.h"
#include "home/ui/folder_bar.h"
#include "home/ui/home_screen_fixture.h"
#include "home/ui/home_screens.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/hover_chat_tile.h"
#include "home/ui/stand_in_screen.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands for the split view's focus scope: hands every key press to the
// home's shortcut handler and remembers whether it was taken.
class ShortcutScope : public QWidget
{
public:
    // The home is borrowed, not owned, so the scope must not outlive it. The shortcut test makes
    // the scope a child of that same home, which ties the two lifetimes together.
    ShortcutScope(UsersListScreen *home, QWidget *parent)
        : QWidget(parent)
        , m_home(home)
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(10, 10);
    }
    // Empty until a key press reaches the scope. That keeps a key that never arrived apart from
    // one the home was offered and refused (false).
    std::optional<bool> taken;

protected:
    // The base class is not called: QWidget's own handler would ignore the event and let it travel
    // on to the parent, which here is the home itself. The handler's answer is recorded and
    // nothing else is done with it.
    void keyPressEvent(QKeyEvent *event) override { taken = m_home->handleShortcut(*event); }

private:
    UsersListScreen *m_home;
};

// The tests share one pointer, `home`, which open() sets and which reloadedFrom() and the test
// bodies read through, so open() has to come before them. Server data that the first load should
// see has to be in place before open().
class UsersListScreenTest : public HomeScreenFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the registry is reached through the context, which the base itself
        // uses only once ScreenFixture::SetUp() has run.
        HomeScreenFixture::SetUp();
        registerGroupsScreens(context->screens());
    }

    void TearDown() override
    {
        // Forgotten before the base takes the screens down, so nothing that runs during the
        // teardown can reach a home that is already gone through this pointer.
        home = nullptr;
        HomeScreenFixture::TearDown();
    }

    // The home pushed, after its first load.
    UsersListScreen *open()
    {
        home = new UsersListScreen(*context, me.id, QStringLiteral("Анна"), std::nullopt);
        // Takes the place of whatever the navigator held, so a test may call open() more than
        // once, as the start-up log test does; `home` then means the newest one. Without a
        // transition there is no animation to wait out.
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // has to return one. A load still running after ten seconds fails the test, but the home
        // is returned all the same.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !home->view().isLoading(); }, 10000));
        return home;
    }

    // Changes the server's data and leaves an open home alone: the folders show with the next
    // load, so the tests call this before they open the home.
    void setFolders(const QJsonArray &folders)
    {
        TestFolders::of(server).set(me.id, folders);
    }

    // A reload ends (started by what the test just did).
    bool reloadedFrom(int loadsBefore)
    {
        // Both halves are needed. Right after a click the reload may not have begun, and "not
        // loading" alone would pass at once on the old state. Take the count before the action
        // that should reload: with 1 before it, the wait ends when the count is 2 or more and the
        // load is over.
        return QTest::qWaitFor(
            [&] { return home->view().loadsStarted() > loadsBefore && !home->view().isLoading(); }, 10000);
    }

    static void wheelNotchUp(QWidget *viewport, QPoint at)
    {
        // One notch of a common mouse wheel is an angle delta of 120. The pixel delta stays null
        // and there is no scroll phase, so this looks like a plain wheel and not a touchpad.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so callers may check the effect on the very next
        // line.
        QApplication::sendEvent(viewport, &wheel);
    }

    StandInScreen *topStandIn() const { return qobject_cast<StandInScreen *>(navigator()->top()); }
    // The create dialog on top, or nullptr.
    CreateGroupDialog *dialog() const
    {
        // The last overlay counts as the top one. The result is nullptr both when no overlay is
        // open and when the last one is something other than the create dialog.
        const QList<QWidget *> overlays = navigator()->overlays();
        return overlays.isEmpty() ? nullptr : qobject_cast<CreateGroupDialog *>(overlays.last());
    }

    // Null until open() or a similar helper has run. The navigator is handed the screen; this is
    // just a way to reach it.
    UsersListScreen *home = nullptr;
};

TEST_F(UsersListScreenTest, TheHeaderOpensSearchAssistantAndSettingsAsPagesThatReloadTheListsWhenClosed)
{
    open();
    auto *search = child<QAbstractButton>(home, QStringLiteral("searchEntry"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->accessibleName(), QStringLiteral("Открыть расширенный поиск по чатам и контактам"));
    EXPECT_EQ(search->text(), QStringLiteral("Поиск чатов и контактов..."));
    // It takes no typing: keys change nothing and open nothing.
    search->setFocus();
    // The keys are sent straight to the entry, so they arrive whatever the state of the window's
    // focus.
    QTest::keyClicks(search, QStringLiteral("bob"));
    EXPECT_EQ(navigator()->top(), home);
    EXPECT_EQ(search->text(), QStringLiteral("Поиск чатов и контактов..."));

    struct Case
    {
        const char *button;
        const char *opens;
        const char *title;
    };
    for (const Case &c : { Case { "searchEntry", "GlobalSearchScreen", nullptr },
             Case { "assistantButton", "AiChatScreen", "AI Ассистент" },
             Case { "openSettingsButton", "SettingsScreen", nullptr } }) {
        click(child(home, QLatin1String(c.button)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() != home; })) << c.button;
        // Kept so that the back button is looked for inside the opened page and not in the home
        // beneath it.
        QWidget *page = navigator()->top();
        EXPECT_EQ(page->objectName(), QLatin1String(c.opens));
        if (c.title) {
            ASSERT_NE(topStandIn(), nullptr) << c.button;
            EXPECT_EQ(topStandIn()->title(), QString::fromUtf8(c.title));
        }
        // Counted while the page is still open, so a load started by opening it cannot pass for
        // the reload that closing it must cause.
        const int loads = home->view().loadsStarted();
        click(child(page, QStringLiteral("backButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; })) << c.button;
        EXPECT_TRUE(reloadedFrom(loads)) << c.button;
    }
    auto *assistant = child(home, QStringLiteral("assistantButton"));
    EXPECT_EQ(assistant->accessibleName(), QStringLiteral("ИИ Ассистент"));
    EXPECT_EQ(
        child(home, QStringLiteral("openSettingsButton"))->toolTip(), QStringLiteral("Настройки профиля"));
}

TEST_F(UsersListScreenTest, TheCreateButtonOpensTheCreateDialogWhichClosesWithoutAReload)
{
    open();
    QWidget *create = child(home, QStringLiteral("createButton"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->accessibleName(), QStringLiteral("Создать группу или чат"));
    // Taken before the dialog opens, so the comparison at the end covers opening as well as
    // closing. The dialog is an overlay and the home stays the top screen, unlike the pages of the
    // header, whose closing reloads.
    const int loads = home->view().loadsStarted();
    click(create);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    QStringList texts;
    // The heading is searched for by its text among all the dialog's labels, so the test does not
    // hang on the name or place of one label. If it is missing, the failure prints the texts that
    // were found.
    for (const QLabel *label : dialog()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Создать группу"))) << texts.join('|').toStdString();
    click(child(dialog(), QStringLiteral("cancel")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(home->view().loadsStarted(), loads);
}

TEST_F(UsersListScreenTest, ShortcutsOpenSearchWithControlOrMetaKAndTheDialogWithControlNOthersPassOn)
{
    open();
    // A child of the home, so it is in the same window and can hold that window's focus when the
    // keys are sent.
    auto *scope = new ShortcutScope(home, home);
    scope->show();
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        const char *opens;
    };
    // The refused rows matter as much as the others: K without a modifier shows that the modifier
    // counts, and Control with M that Control alone is not enough.
    const Case cases[] = {
        { Qt::Key_K, Qt::ControlModifier, true, "GlobalSearchScreen" },
        { Qt::Key_K, Qt::MetaModifier, true, "GlobalSearchScreen" },
        { Qt::Key_K, Qt::NoModifier, false, nullptr },
        { Qt::Key_N, Qt::ControlModifier, true, "CreateGroupDialog" },
        { Qt::Key_M, Qt::ControlModifier, false, nullptr },
    };
    for (const Case &c : cases) {
        // Readable text such as "Ctrl+K", used only to name the case in a failure.
        const QString name = QKeySequence(int(c.modifiers) | c.key).toString();
        // Cleared for each case; otherwise the answer to the last key would stand in for a key
        // that never arrived.
        scope->taken.reset();
        // The screen or dialog of the case before may have taken the focus away. A widget has
        // focus only while its window is the active one, so the window is activated before the
        // scope asks for it.
        scope->activateWindow();
        scope->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scope->hasFocus(); })) << name.toStdString();
        // Sent to the window and not to the scope, so Qt routes the key to the focused widget as
        // it does with real input. That is why the focus had to be confirmed first.
        QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
        // Checked before the value is read. An empty value means the key was consumed on its way
        // and never got to the scope.
        ASSERT_TRUE(scope->taken.has_value()) << name.toStdString();
        EXPECT_EQ(*scope->taken, c.taken) << name.toStdString();
        if (!c.opens) {
            EXPECT_EQ(navigator()->top(), home) << name.toStdString();
            EXPECT_TRUE(navigator()->overlays().isEmpty()) << name.toStdString();
            continue;
        }
        // The dialog is looked for among the overlays and the search page as the top screen, so
        // the two need different waits. Both branches wait until what they popped is gone, so the
        // next case starts from the bare home.
        if (QLatin1String(c.opens) == QLatin1String("CreateGroupDialog")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; })) << name.toStdString();
            navigator()->pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() != home; })) << name.toStdString();
            EXPECT_EQ(navigator()->top()->objectName(), QLatin1String(c.opens));
            navigator()->pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; }));
        }
    }
}

TEST_F(UsersListScreenTest, AFailedLoadShowsTheErrorViewOnBothPagesAndItsRetryBringsTheListBack)
{
    // Set before the home is opened so that its very first load runs into it. This one failing
    // request is enough to put the whole home into the error state.
    server.answerWith(QStringLiteral("/folders"), 500, QByteArrayLiteral("{}"));
    open();
    ASSERT_TRUE(home->view().hasError());
    // Both pages take their state from the one load, so the page that is not in front must show
    // the error too.
    for (HomeTabPage *page : { home->chatsPage(), home->groupsPage() })
        EXPECT_EQ(page->state(), HomeTabPage::State::error);
    auto *error = child<EmptyState>(home, QStringLiteral("errorState"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("Нет связи с сервером"));
    EXPECT_EQ(
        error->message(), QStringLiteral("Не удалось загрузить список бесед. Проверьте подключение к сети."));
    ASSERT_NE(error->actionButton(), nullptr);
    EXPECT_EQ(error->actionButton()->text(), QStringLiteral("Повторить попытку"));
    EXPECT_EQ(error->actionButton()->accessibleName(), QStringLiteral("Повторить попытку загрузки данных"));

    // The server has to answer normally again before the retry is clicked, or the second load
    // would fail like the first.
    server.clearControls();
    const int loads = home->view().loadsStarted();
    click(error->actionButton());
    ASSERT_TRUE(reloadedFrom(loads));
    EXPECT_FALSE(home->view().hasError());
    EXPECT_EQ(home->chatsPage()->state(), HomeTabPage::State::list);
    EXPECT_TRUE(home->chatsPage()->list()->isVisible());
}

TEST_F(UsersListScreenTest, AFolderOfOnlyGroupsEmptiesTheChatsPageWhileTheGroupsPageKeepsItsFolderBar)
{
    // The group belongs to bob and has the signed-in user as a member. It is the sole item of
    // folder 4, while folder 5 holds nothing, so the two folders tell "no chats" from "nothing at
    // all".
    const qint64 group = TestGroups::of(server).create(bob.id, QStringLiteral("Team"), { me.id });
    // An item that stands for a group carries the group's id in group_id and 0 in target_id.
    setFolders(QJsonArray {
        QJsonObject { { "id", 4 }, { "name", "Работа" }, { "icon", "work" },
            { "items", QJsonArray { QJsonObject { { "target_id", 0 }, { "group_id", group } } } } },
        QJsonObject { { "id", 5 }, { "name", "Пустая" }, { "items", QJsonArray() } } });
    open();
    EXPECT_EQ(home->chatsPage()->state(), HomeTabPage::State::list);

    click(child(home->chatsPage(), QStringLiteral("folderChip_4")));
    ASSERT_EQ(home->view().selectedFolderId(), 4);
    EXPECT_EQ(home->chatsPage()->state(), HomeTabPage::State::empty);
    auto *empty = child<EmptyState>(home->chatsPage(), QStringLiteral("emptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Папка пуста"));
    EXPECT_EQ(empty->message(), QStringLiteral("В этой папке нет добавленных личных чатов."));
    EXPECT_EQ(empty->actionButton(), nullptr);
    // The empty chats page drops its folder bar and its stories strip. The groups page differs:
    // further down its bar is still there when the folder is empty, and it is the way back out.
    EXPECT_TRUE(absent(home->chatsPage(), QStringLiteral("folderBar")));
    EXPECT_TRUE(absent(home->chatsPage(), QStringLiteral("storiesBar")));

    // The groups tab, by a click on its tab, lists the folder's group under
    // its folder bar; the empty folder shows the empty groups view there.
    auto *tabs = child<QTabBar>(home, QStringLiteral("homeTabs"));
    ASSERT_NE(tabs, nullptr);
    // The tabs of a QTabBar are not widgets of their own, so the click is aimed at the rectangle
    // of the second tab (index 1).
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(home->view().currentTab(), 1);
    EXPECT_EQ(home->groupsPage()->state(), HomeTabPage::State::list);
    // Clicked on the other page than folder 4 was: both pages work on the one selected folder in
    // the view.
    click(child(home->groupsPage(), QStringLiteral("folderChip_5")));
    EXPECT_EQ(home->groupsPage()->state(), HomeTabPage::State::empty);
    EXPECT_NE(child(home->groupsPage(), QStringLiteral("folderBar")), nullptr);
    click(child(home->groupsPage(), QStringLiteral("allChatsChip")));
    // No folder selected is an empty optional, not an id such as 0. Since the selection is shared,
    // clearing it from the groups page also brings the list back on the chats page.
    EXPECT_EQ(home->view().selectedFolderId(), std::nullopt);
    EXPECT_EQ(home->groupsPage()->state(), HomeTabPage::State::list);
    EXPECT_EQ(home->chatsPage()->state(), HomeTabPage::State::list);
}

TEST_F(UsersListScreenTest, WithoutGroupsTheGroupsPageOffersToCreateOne)
{
    open();
    // The groups page has to be the current tab, because child() finds only visible widgets.
    home->view().setCurrentTab(1);
    ASSERT_EQ(home->groupsPage()->state(), HomeTabPage::State::empty);
    auto *empty = child<EmptyState>(home->groupsPage(), QStringLiteral("emptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("У вас пока нет групп"));
    EXPECT_EQ(empty->message(),
        QStringLiteral("Создайте свою группу или канал для обсуждения проектов с командой."));
    // Unlike the view of an empty folder, which has no action button, this one carries a button
    // that opens the same dialog as the header's create button.
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Создать группу"));
    EXPECT_EQ(empty->actionButton()->accessibleName(), QStringLiteral("Создать новую группу"));
    EXPECT_NE(child(home->groupsPage(), QStringLiteral("folderBar")), nullptr);
    click(empty->actionButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    navigator()->pop();
}

TEST_F(UsersListScreenTest, PullingPastTheTopByWheelOrDragReloadsAndAShortDragDoesNot)
{
    open();
    QListView *list = home->chatsPage()->list();
    QWidget *viewport = list->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->isVisible(); }));
    // The pull has to start with the list at its very top, so this is checked before any wheel or
    // mouse input is sent.
    ASSERT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->minimum());
    const QPoint at(viewport->width() / 2, 40);

    const auto wheelUp = [&] { wheelNotchUp(viewport, at); };
    int loads = home->view().loadsStarted();
    wheelUp();
    // One notch is not enough; the second one right after it starts the refresh.
    EXPECT_FALSE(home->chatsPage()->pullToRefresh()->isRefreshing());
    wheelUp();
    EXPECT_TRUE(reloadedFrom(loads));
    // The refresh of the wheel has to be over before the drags begin, or its end could get mixed
    // up with what they start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->chatsPage()->pullToRefresh()->isRefreshing(); }));

    const auto drag = [&](int distance) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        // Moves in steps of ten pixels, as a hand would, not in one jump: a distance of 30 gives
        // moves at 10, 20 and 30, a distance of 100 gives ten of them.
        for (int y = 10; y <= distance; y += 10)
            QTest::mouseMove(viewport, at + QPoint(0, y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(0, distance));
    };
    loads = home->view().loadsStarted();
    drag(30);
    // To show that nothing happened, the queued events must have run first; a reload still waiting
    // in the queue would otherwise go unnoticed.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(home->view().loadsStarted(), loads);
    // Between the 30 pixels that must do nothing and these 100 lies the distance that counts as a
    // pull.
    drag(100);
    EXPECT_TRUE(reloadedFrom(loads));
}

class UsersListScreenOnFakeClockTest : public UsersListScreenTest
{
protected:
    // Set in the constructor because gtest builds the fixture object before it calls SetUp(), so
    // the flag already stands when the set-up runs.
    UsersListScreenOnFakeClockTest() { onFakeClock = true; }
};

// Pins the limit from both sides. The second notch comes one millisecond after the pause has run
// out and counts as a first one again; the third comes exactly at the pause, still belongs to the
// second, and the two together start the refresh.
TEST_F(UsersListScreenOnFakeClockTest, WheelNotchesFurtherApartThanThePauseOnTheClockStartCountingAgain)
{
    open();
    QWidget *viewport = home->chatsPage()->list()->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->isVisible(); }));
    const QPoint at(viewport->width() / 2, 40);
    const PullToRefresh *pull = home->chatsPage()->pullToRefresh();

    wheelNotchUp(viewport, at);
    // The time between notches is read from the test's clock, so moving it forward replaces a real
    // wait.
    clock->advance(PullToRefresh::kWheelPauseMs + 1);
    wheelNotchUp(viewport, at);
    EXPECT_FALSE(pull->isRefreshing());
    clock->advance(PullToRefresh::kWheelPauseMs);
    wheelNotchUp(viewport, at);
    // Checked at once, without a wait: the refresh begins inside the handling of the wheel event.
    EXPECT_TRUE(pull->isRefreshing());
}

// The row of this id in a page's list, clicked where a person would.
void clickRow(QListView *list, const TileListModel &model, qint64 id)
{
    // A negative row means the id is not in the list. The ASSERT leaves this helper but not the
    // test that called it, so the test goes on with its own checks.
    const int row = model.rowOfId(id);
    ASSERT_GE(row, 0) << id;
    // The row number comes from the given model but the index from the list's own, since a view
    // can place only indexes of its own model. The two must therefore have their rows in the same
    // order.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    ASSERT_TRUE(rect.isValid());
    // Left of the middle by a quarter of the width: in a row 400 pixels wide the click lands about
    // 100 from the left edge. visualRect is in the viewport's coordinates, so the viewport is what
    // gets the click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
}

TEST_F(UsersListScreenTest, SealedTextsFromAnotherClientReloadTheHomeAndAClickClearsTheBadgeAndOpensTheChat)
{
    // Comes before the first use of e2eeManager(), which is looked up through the same context.
    installSecurityServices(*context);
    const QByteArray myKey = runTask(e2eeManager(*context).generateAndStoreKeyPair());
    // The public key is published in base64 under the signed-in user's account, while the raw
    // bytes are kept for boris to encrypt with further down.
    runTask(context->api().setPublicKey(QString::fromLatin1(myKey.toBase64())));
    TestClient boris(server, QStringLiteral("boris"));
    // Made before the home opens and before any message, so the group's row is there from the
    // first load and only its preview and count change later.
    const qint64 group = TestGroups::of(server).create(boris.id(), QStringLiteral("Команда"), { me.id });
    open();
    // The messages may go out only once the socket is connected, because its frames are what makes
    // the home reload; one sent earlier could pass unseen.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return context->socket().state() == SocketConnectionState::connected; }, 5000));

    // Two texts, which is where the unread count of 2 awaited below comes from.
    for (const char *text : { "привет", "ты здесь?" }) {
        SendMessageRequest message;
        message.text = runTask(boris.e2ee().encryptForPeer(QString::fromUtf8(text), myKey));
        message.receiverId = me.id;
        runTask(boris.api().sendMessage(message));
    }
    SendMessageRequest groupMessage;
    // A fixed string in the sealed form is enough here, with no group key: the test looks at the
    // placeholder shown in its place, not at a decrypted text.
    groupMessage.text = QStringLiteral("GRP_E2E:v1:Zm9v:YmFy");
    groupMessage.groupId = group;
    runTask(boris.api().sendMessage(groupMessage));

    // The frames reload the home; the server's sealed text never shows.
    ChatListModel &chats = home->chatsModel();
    GroupListModel &groups = home->groupsModel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The row is looked up anew on each pass, since every reload may change it, and it is
            // tested before it is used: values() must not be asked for a negative row. Waiting for
            // the load to end as well keeps the load count steady for the steps that follow.
            const int row = chats.rowOfId(boris.id());
            return row >= 0 && chats.values(row).unreadCount == 2 && groups.rowOfId(group) >= 0
                && groups.values(groups.rowOfId(group)).unreadCount == 1 && !home->view().isLoading();
        },
        10000));
    const int row = chats.rowOfId(boris.id());
    EXPECT_EQ(row, 1) << "under the saved messages";
    // The raw entry still holds the sealed text as the server sent it; just the preview made from
    // it is replaced.
    EXPECT_TRUE(
        chats.entry(row).value(QLatin1String("last_message")).toString().startsWith(QLatin1String("E2E:")));
    // Boris published a key: his row's own lock stands before the placeholder.
    EXPECT_TRUE(chats.values(row).lock);
    // The placeholder begins with a lock of its own. In this row the lock is a separate flag, so
    // the preview comes without it, and putting it back must give the whole placeholder. The
    // group's preview keeps the lock, after the sender's name.
    EXPECT_EQ(QStringLiteral("🔒 ") + chats.values(row).preview, QString::fromUtf16(tile::kSealedPlaceholder));
    EXPECT_EQ(groups.values(groups.rowOfId(group)).preview,
        QStringLiteral("boris: ") + QString::fromUtf16(tile::kSealedPlaceholder));

    // A click clears the badge at once and pushes the chat; closing it reloads.
    int loads = home->view().loadsStarted();
    clickRow(home->chatsPage()->list(), chats, boris.id());
    // Zero although no load has started, as the next check shows: the click changes the model
    // itself and does not wait for the server.
    EXPECT_EQ(chats.values(chats.rowOfId(boris.id())).unreadCount, 0);
    EXPECT_EQ(home->view().loadsStarted(), loads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() != home; }));
    EXPECT_EQ(navigator()->top()->objectName(), QStringLiteral("ChatScreen"));
    // The chat reads the messages as it shows them.
    runTask(context->api().markRead(boris.id()));
    // The messages are now read on the server too, so the zero checked after this reload is the
    // server's count and no longer just the one the click left in the model.
    click(child(navigator()->top(), QStringLiteral("backButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; }));
    ASSERT_TRUE(reloadedFrom(loads));
    EXPECT_EQ(chats.values(chats.rowOfId(boris.id())).unreadCount, 0);

    // A group row alike, from the groups tab.
    auto *tabs = child<QTabBar>(home, QStringLiteral("homeTabs"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    // The row's rectangle is needed for the click, so the list must be on screen first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->groupsPage()->list()->isVisible(); }));
    loads = home->view().loadsStarted();
    clickRow(home->groupsPage()->list(), groups, group);
    EXPECT_EQ(groups.values(groups.rowOfId(group)).unreadCount, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() != home; }));
    EXPECT_EQ(navigator()->top()->objectName(), QStringLiteral("ChatScreen"));
    // Closed through the navigator this time, not with the back button: the reload must follow
    // either way.
    navigator()->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; }));
    EXPECT_TRUE(reloadedFrom(loads));
}

TEST_F(UsersListScreenTest, HoveringARowShowsItsPinButtonWhichMovesTheRowUnderSavedMessagesAndStoresIt)
{
    const qint64 carol = server.createUser(QStringLiteral("carol")).id;
    const qint64 dave = server.createUser(QStringLiteral("dave")).id;
    open();
    ChatListModel &chats = home->chatsModel();
    // The signed-in user's own row stands first, as the saved messages, and the others follow in
    // the order they were created.
    ASSERT_EQ(chats.ids(), (QList<qint64> { me.id, bob.id, carol, dave }));
    QListView *list = home->chatsPage()->list();
    auto *tiles = qobject_cast<HoverChatTile *>(list->itemDelegate());
    ASSERT_NE(tiles, nullptr);

    // An index names a position and not a person. Dave is at row 3 now; once he is pinned, row 3
    // is carol's, so this index is not used after the click.
    const QModelIndex row = chats.index(chats.rowOfId(dave));
    // Without the mouse over the row there is no button to hit: its rectangle is empty.
    EXPECT_TRUE(tiles->pinButtonRect(row).isEmpty());
    QTest::mouseMove(list->viewport(), list->visualRect(row).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles->hoveredId() == dave; }));
    // Asked for again after the hover, since the same call gave an empty rectangle a moment ago.
    const QRect pin = tiles->pinButtonRect(row);
    ASSERT_FALSE(pin.isEmpty());
    const int loads = home->view().loadsStarted();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pin.center());

    // Dave moves from row 3 to row 1, below the saved messages, and bob and carol keep their
    // order. No wait is needed: the model is rearranged while the click is handled.
    EXPECT_EQ(chats.ids(), (QList<qint64> { me.id, dave, bob.id, carol }));
    // Pinned chats are kept in the local preferences as a list of ids written as strings.
    EXPECT_EQ(prefs->getStringList(QStringLiteral("pinned_chats")), QStringList { QString::number(dave) });
    // Pinning opens nothing and asks the server nothing.
    EXPECT_EQ(navigator()->top(), home);
    EXPECT_EQ(home->view().loadsStarted(), loads);
}

TEST_F(UsersListScreenTest, TheStoriesHeaderShowsOnlyWithStoriesAndTogglesFoldingWhileTheStripAlwaysShows)
{
    open();
    EXPECT_NE(child(home->chatsPage(), QStringLiteral("storiesBar")), nullptr);
    EXPECT_TRUE(absent(home->chatsPage(), QStringLiteral("storiesHeader")));

    // An entry for bob with an empty list of stories is enough to bring the header up. It is put
    // into the account's data on the server, so it takes another load to reach the home.
    server.accounts().find(me.id)->data.insert(QStringLiteral("stories_feed"),
        QJsonArray { QJsonObject { { "user_id", bob.id }, { "stories", QJsonArray() } } });
    const int loads = home->view().loadsStarted();
    runTask(home->view().loadData());
    // runTask() has already waited for the load to finish. This makes sure a new one really began,
    // since otherwise the header would be checked against old data.
    ASSERT_GT(home->view().loadsStarted(), loads);
    QWidget *header = child(home->chatsPage(), QStringLiteral("storiesHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Свернуть"));
    // The accessible name tells what a click will do, not the present state: "Свернуть" (fold)
    // while the stories are open, "Показать" (show) while they are folded.
    click(header);
    EXPECT_TRUE(home->view().storiesCollapsed());
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Показать"));
    click(header);
    EXPECT_FALSE(home->view().storiesCollapsed());
}

TEST_F(
    UsersListScreenTest, ProfileAndGroupSettingsOpenAsPagesInTheNarrowLayoutAndAsTheSideScreenInTheSplitView)
{
    installSecurityServices(*context);
    open();
    // Just the fields these calls need. Group 3 is never created on the server: the test is about
    // where a screen opens and with which arguments.
    const QJsonObject user { { "id", bob.id }, { "username", "bob" } };
    const QJsonObject group { { "id", 3 }, { "name", "Команда" } };
    struct Case
    {
        const char *opens;
        std::function<void(bool desktop)> action;
    };
    const Case cases[] = {
        { "UserProfileScreen", [&](bool desktop) { home->openUserProfile(user, desktop); } },
        { "GroupSettingsScreen",
            [&](bool desktop) { home->openGroupSettings(group, "Команда", false, desktop); } },
    };
    // Each action runs twice against the same home: first as in the narrow layout, where a page is
    // pushed and closing it reloads, then as in the split view, where only the view's side screen
    // changes.
    for (const Case &c : cases) {
        c.action(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() != home; })) << c.opens;
        EXPECT_EQ(navigator()->top()->objectName(), QLatin1String(c.opens));
        if (QLatin1String(c.opens) == QLatin1String("GroupSettingsScreen")) {
            auto *settings = qobject_cast<GroupSettingsScreen *>(navigator()->top());
            ASSERT_NE(settings, nullptr);
            // The id and the name must reach the settings screen unchanged, and the false passed
            // to openGroupSettings() must arrive as "not a channel".
            const GroupSettingsScreenArguments &arguments = settings->view().arguments();
            EXPECT_EQ(arguments.groupId, 3);
            EXPECT_EQ(arguments.name, QStringLiteral("Команда"));
            EXPECT_FALSE(arguments.isChannel);
        }
        const int loads = home->view().loadsStarted();
        click(child(navigator()->top(), QStringLiteral("backButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == home; })) << c.opens;
        EXPECT_TRUE(reloadedFrom(loads)) << c.opens;

        // The split view keeps the screen for its right pane: nothing is pushed.
        c.action(true);
        EXPECT_EQ(navigator()->top(), home) << c.opens;
        // After the first case the side screen is the profile, so the second case has to replace
        // it.
        EXPECT_EQ(home->view().sideScreen(), QLatin1String(c.opens));
        // -1 means that no chat tab is selected, so no chat competes with the side screen for the
        // right pane.
        EXPECT_EQ(home->chatTabs().selectedIndex(), -1);
    }
}

TEST_F(UsersListScreenTest, SwipingSidewaysOverAListChangesTheTabAndOpensNoRow)
{
    // Without a group the groups page would show its empty view, and there would be no list to
    // swipe back on.
    TestGroups::of(server).create(bob.id, QStringLiteral("Team"), { me.id });
    open();
    const auto drag = [&](QListView *list, int dx) {
        QWidget *viewport = list->viewport();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->isVisible(); }));
        const QPoint from(viewport->width() / 2, 30);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Five even steps: for -150 the moves are at -30, -60, -90, -120 and -150. The two pixels
        // downwards keep the drag clearly sideways without making it perfectly straight.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(viewport, from + QPoint(dx * step / 5, 2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 2));
    };
    drag(home->chatsPage()->list(), -40);
    EXPECT_EQ(home->view().currentTab(), 0) << "too short";
    drag(home->chatsPage()->list(), -150);
    EXPECT_EQ(home->view().currentTab(), 1);
    // The tab bar must follow the view, so that a swipe and a click on a tab end in the same
    // state.
    EXPECT_EQ(child<QTabBar>(home, QStringLiteral("homeTabs"))->currentIndex(), 1);
    drag(home->groupsPage()->list(), -150);
    EXPECT_EQ(home->view().currentTab(), 1) << "no tab past the last";
    drag(home->groupsPage()->list(), 150);
    EXPECT_EQ(home->view().currentTab(), 0);
    // Each drag pressed and released the mouse over a list, yet none of them counted as a click on
    // a row.
    EXPECT_EQ(navigator()->top(), home);

    QWidget *viewport = home->chatsPage()->list()->viewport();
    const QPoint at(viewport->width() / 2, 30);
    // A sideways wheel works too: two notches of -120 are sent, and the tab is checked after both.
    // The swipes left the home on tab 0, so reaching 1 is the wheel's doing.
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_EQ(home->view().currentTab(), 1);
}

// A home with every kind of row: a pinned chat, a muted one, a draft, a bot,
// someone online, a four-digit badge; a group and a channel.
class UsersListScreenPicturesTest : public UsersListScreenTest
{
protected:
    // Creates an account and stores the given fields under "list_entry" in its data on the server.
    // The id is returned because the preferences for muting and drafts are keyed by it.
    qint64 person(const QString &name, const QJsonObject &entry)
    {
        const qint64 id = server.createUser(name).id;
        server.accounts().find(id)->data.insert(QStringLiteral("list_entry"), entry);
        return id;
    }

    // Has to run before a home is opened, as the rows come from the server and the preferences. It
    // makes seven chats (the saved messages, bob and five more people) and two groups, the numbers
    // the picture test checks.
    void fill()
    {
        server.accounts().find(bob.id)->data.insert(QStringLiteral("list_entry"),
            QJsonObject {
                { "last_message", "Созвонимся вечером" }, { "unread_count", 2 }, { "is_unread", 1 } });
        person(QStringLiteral("Мария"), { { "last_message", "Фото отправлено" }, { "is_online", true } });
        person(QStringLiteral("Помощник"), { { "last_message", "Чем могу помочь?" }, { "is_bot", 1 } });
        const qint64 muted
            = person(QStringLiteral("Дмитрий"), { { "last_message", "Ок" }, { "unread_count", 5 } });
        const qint64 drafted = person(QStringLiteral("Ольга"), { { "last_message", "Ты придёшь?" } });
        // Several things in one row: a sealed text, a public key and an unread count of 1234,
        // which makes the widest badge of the set.
        person(QStringLiteral("Игорь"),
            { { "last_message", "E2E:v1:ab12:c2VhbGVk" }, { "unread_count", 1234 }, { "is_unread", 1 },
                { "public_key", "a2V5" } });
        prefs->setStringList(QStringLiteral("pinned_chats"), { QString::number(bob.id) });
        // Muted chats are stored with a "user_" prefix before the id, unlike the pinned ones
        // above, which are bare ids.
        prefs->setStringList(QStringLiteral("muted_chats_list_v1"), { QStringLiteral("user_%1").arg(muted) });
        // The key is made of the signed-in user's id and then the other person's: for ids 1 and 6
        // it would be "draft_local_1_6_0_0". The value is a JSON object with the text in it.
        prefs->setString(QStringLiteral("draft_local_%1_%2_0_0").arg(me.id).arg(drafted),
            QStringLiteral("{\"text\":\"Завтра в десять?\"}"));

        TestGroups &groups = TestGroups::of(server);
        const qint64 team = groups.create(bob.id, QStringLiteral("Команда проекта"), { me.id });
        TestMessages::of(server).add(QJsonObject { { "sender_id", bob.id }, { "sender_name", "bob" },
            { "group_id", team }, { "text", "Релиз в пятницу" }, { "is_read", 0 } });
        const qint64 channel = groups.create(bob.id, QStringLiteral("Новости Velmora"), { me.id });
        // A channel is created like any other group and then marked, so both end up in the groups
        // list.
        groups.setChannel(channel, true);
        TestMessages::of(server).add(QJsonObject { { "sender_id", bob.id }, { "sender_name", "bob" },
            { "group_id", channel }, { "text", "Вышло обновление 2.0" }, { "is_read", 0 } });
        // The folder holds the team and no person, so selecting it leaves the chats page empty;
        // the picture of the empty folder relies on that.
        setFolders(QJsonArray { QJsonObject { { "id", 7 }, { "name", "Работа" }, { "icon", "work" },
            { "items", QJsonArray { QJsonObject { { "target_id", 0 }, { "group_id", team } } } } } });
    }

    // A fresh home, left to load (or not).
    void openFresh(bool waitForLoad)
    {
        // A new home for each picture run, so it is built in the language and at the size set just
        // before and carries over no tab or folder from the last one.
        home = new UsersListScreen(*context, me.id, QStringLiteral("Анна"), std::nullopt);
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        if (waitForLoad)
            ASSERT_TRUE(QTest::qWaitFor([this] { return !home->view().isLoading(); }, 10000));
        else
            ASSERT_TRUE(QTest::qWaitFor([this] { return server.stalledCount() > 0; }, 10000));
        for (QListView *list : { home->chatsPage()->list(), home->groupsPage()->list() }) {
            // Animations are switched off so that a picture does not depend on the moment it is
            // taken. A list with another kind of delegate is left as it is.
            if (auto *tiles = qobject_cast<HoverChatTile *>(list->itemDelegate()))
                tiles->setAnimationsEnabled(false);
        }
    }
};

// Five pictures for each of two languages and two sizes, twenty in all. The server's controls are
// set and cleared within each round, so every round starts with a server that answers normally.
TEST_F(UsersListScreenPicturesTest, EveryViewOfTheHomeInBothLanguagesAtBothSizes)
{
    fill();
    for (const char *language : { "ru", "en" }) {
        context->locale().setLanguage(QLatin1String(language));
        for (const QSize size : { QSize(420, 800), QSize(1280, 720) }) {
            window->resize(size);
            // Gives names such as "home_chats_ru_420x800.png", so no combination overwrites
            // another's picture.
            const QString suffix = QStringLiteral("_%1_%2x%3.png")
                                       .arg(QLatin1String(language))
                                       .arg(size.width())
                                       .arg(size.height());

            openFresh(true);
            EXPECT_EQ(home->chatsModel().rowCount(), 7);
            EXPECT_TRUE(screenshot(QStringLiteral("home_chats") + suffix));
            home->view().setCurrentTab(1);
            EXPECT_EQ(home->groupsModel().rowCount(), 2);
            EXPECT_TRUE(screenshot(QStringLiteral("home_groups") + suffix));

            // Back to the chats tab before the folder is chosen, since the picture is of the chats
            // page.
            home->view().setCurrentTab(0);
            home->view().setSelectedFolderId(7);
            ASSERT_EQ(home->chatsPage()->state(), HomeTabPage::State::empty);
            EXPECT_TRUE(screenshot(QStringLiteral("home_empty_folder") + suffix));

            // Set before the home is opened, as the failure has to hit its first load.
            server.answerWith(QStringLiteral("/folders"), 500, QByteArrayLiteral("{}"));
            openFresh(true);
            ASSERT_EQ(home->chatsPage()->state(), HomeTabPage::State::error);
            EXPECT_TRUE(screenshot(QStringLiteral("home_error") + suffix));
            // Cleared before the stall is set up, so the next home meets a silent server and not
            // the error answer.
            server.clearControls();

            server.stall(QStringLiteral("/folders"));
            openFresh(false);
            ASSERT_EQ(home->chatsPage()->state(), HomeTabPage::State::loading);
            EXPECT_TRUE(screenshot(QStringLiteral("home_loading") + suffix));
            // Lets the server answer again; otherwise the next round would wait in vain for its
            // first load.
            server.clearControls();
        }
    }
}

} // namespace

namespace {

// The start-up marks logged while it lives, with the start-up log on or off.
class StartupMarks
{
public:
    // Sets the log filter, then the list to collect into, and the handler last, so the first
    // message it gets already finds a list. While the object lives, messages are not passed on to
    // the handler that was there before.
    explicit StartupMarks(bool on)
    {
        QLoggingCategory::setFilterRules(
            on ? QStringLiteral("velmora.startup.info=true") : QStringLiteral("velmora.startup.info=false"));
        s_marks = &m_marks;
        m_previous = qInstallMessageHandler(&StartupMarks::handle);
    }
    // The old handler is put back before the list is let go, the reverse of how they were set up.
    ~StartupMarks()
    {
        qInstallMessageHandler(m_previous);
        s_marks = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    // A reference into this object, so it is good only as long as the object lives.
    const QStringList &marks() const { return m_marks; }

private:
    // Qt takes a plain function pointer as its message handler, with no room for an object, so
    // this is static and finds its list through s_marks.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category is a C string that may be null, so that is checked first. Wrapping it in a
        // QByteArray compares the characters and not the pointers.
        if (s_marks && context.category && QByteArray(context.category) == "velmora.startup")
            s_marks->append(message);
    }
    // One list for the whole process, so just one StartupMarks may live at a time: a second would
    // take over the messages, and its end would stop the collecting for both.
    static inline QStringList *s_marks = nullptr;
    QStringList m_marks;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(UsersListScreenTest, TheChatsListMarksItsFirstPaintWithRowsOnceAndOnlyWhenTheStartupLogIsOn)
{
    for (const bool on : { true, false }) {
        SCOPED_TRACE(on ? "log on" : "log off");
        // Made before open(), so that the filter and the handler are in force when the first paint
        // comes. It ends with each round, so the round without the log starts with no marks of the
        // round before.
        StartupMarks log(on);
        open();
        QListView *list = home->chatsPage()->list();
        // The mark is for a paint with rows, so the repaints below are worth something only once
        // the model has some.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->model()->rowCount() > 0; }));
        // repaint() paints before it returns. The list may already have been painted while it was
        // waited for; the mark must be there once in either case.
        list->viewport()->repaint();
        // A second frame, and the events queued after both.
        list->viewport()->repaint();
        waitForPosted();
        // The whole list is compared, so a second mark fails the test just as a missing one does.
        if (on)
            EXPECT_EQ(log.marks(), QStringList { QStringLiteral("UsersListScreen: the chats list painted its rows") });
        else
            EXPECT_TRUE(log.marks().isEmpty());
    }
}
