// The home rows' long-press menus offscreen with real input, against the
// local test server: which rows have one, mute, pin, folders, block,
// delete and leave, hostile entries, and pictures of every sheet.
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/store/message_store_service.h"
#include "core/store/offline_queue_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/material_icons.h"
#include "db/qelt.h"
#include "groups/ui/groups_screens.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/chat_list_menus.h"
#include "home/ui/chat_menu_header.h"
#include "home/ui/chat_menu_row.h"
#include "home/ui/folder_picker_dialog.h"
#include "home/ui/group_menu_sheet.h"
#include "home/ui/home_screen_fixture.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/tile_press_tracker.h"
#include "home/ui/user_menu_sheet.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "server/test_chat_state.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/api_idle.h"
#include "support/default_theme.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The error red as opaque ARGB; takeSnack compares a snack's background with it.
const QColor kErrorRed = QColor::fromRgba(0xFFFF5252);

// Adds an open message box and the press helpers to the home fixture, which supplies the server,
// context, window, clock, preferences and the users `me` and `bob`. A test usually calls open once
// its data is set, gets a sheet through userMenu or groupMenu, taps an entry, and closes what is
// left before the next long press.
class ChatListMenusTest : public HomeScreenFixture
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, so the fixture comes up on the clock that longPress
        // moves by hand.
        onFakeClock = true;
        HomeScreenFixture::SetUp();
        registerGroupsScreens(context->screens());
        context->qelt().init(boxFolder.path().toStdString());
        // The store needs its box open before a test saves to it. The random key fits, as the box
        // lives in a temporary folder and is not read by a later test.
        context->qelt().openBox(MessageStoreService::kBoxName, BoxCipher(QeltEngine::generateKey()));
    }

    void TearDown() override
    {
        // The base tears the window down and the home with it, so the pointer is dropped first.
        home = nullptr;
        HomeScreenFixture::TearDown();
    }

    // May be called again within one test: pushAndRemoveAll replaces the earlier home, and `home`
    // then points to the new one. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    UsersListScreen *open()
    {
        home = new UsersListScreen(*context, me.id, QStringLiteral("Анна"), std::nullopt);
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        EXPECT_TRUE(waitUntil([this] { return !home->view().isLoading(); }));
        return home;
    }

    // Holds the left button on the row of `id` for the long press, on the
    // page of that tab, and lets go.
    void longPress(HomeTabPage::Tab tab, qint64 id)
    {
        home->view().setCurrentTab(tab == HomeTabPage::Tab::chats ? 0 : 1);
        HomeTabPage *page = tab == HomeTabPage::Tab::chats ? home->chatsPage() : home->groupsPage();
        QListView *list = page->list();
        const TileListModel *model = tab == HomeTabPage::Tab::chats
            ? static_cast<const TileListModel *>(&home->chatsModel())
            : static_cast<const TileListModel *>(&home->groupsModel());
        // Looked up without waiting, since open has already waited for the load; a missing row
        // fails at once.
        const int row = model->rowOfId(id);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        const QPoint at = list->visualRect(model->index(row)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        // The clock jumps by exactly the long-press time between press and release, so the menu
        // opens without real waiting. The clock does not move otherwise, which would make the pair
        // a tap.
        clock->advance(TilePressTracker::kLongPressMs);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Looks at the top overlay alone and accepts it once it has the wanted class and is visible.
    // An older sheet of the same class would pass too, so close it before asking for a new one.
    template <typename Sheet> Sheet *overlay() const
    {
        Sheet *found = nullptr;
        waitUntil([&] {
            const QList<QWidget *> overlays = navigator()->overlays();
            found = overlays.isEmpty() ? nullptr : qobject_cast<Sheet *>(overlays.last());
            return found && found->isVisible();
        });
        return found;
    }

    // Opens a new sheet each time, so an entry taken from an earlier sheet must not be used after
    // this.
    UserMenuSheet *userMenu(qint64 id)
    {
        longPress(HomeTabPage::Tab::chats, id);
        return overlay<UserMenuSheet>();
    }

    GroupMenuSheet *groupMenu(qint64 id)
    {
        longPress(HomeTabPage::Tab::groups, id);
        return overlay<GroupMenuSheet>();
    }

    // A null sheet gives a null entry, which tap turns into a failed assertion.
    static ChatMenuRow *entry(QWidget *sheet, const char *name)
    {
        return sheet ? sheet->findChild<ChatMenuRow *>(QLatin1String(name)) : nullptr;
    }

    // The texts keep the order in which findChildren lists the rows; the tests compare them by
    // position.
    static QStringList entryTexts(QWidget *sheet)
    {
        QStringList texts;
        for (ChatMenuRow *row : sheet->findChildren<ChatMenuRow *>())
            texts << row->text();
        return texts;
    }

    void tap(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
        // The press lands in the middle of the widget, through the same event path as a user's
        // click, so a disabled widget ignores it.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The snack on screen once one shows, taken off so that the next one
    // shows at once: its text, and whether it was red.
    std::pair<QString, bool> takeSnack()
    {
        auto *bar = static_cast<SnackBar *>(nullptr);
        waitUntil([&] { return (bar = static_cast<SnackBar *>(navigator()->currentSnackBar())) != nullptr; });
        // No snack in time gives an empty text, which fails the comparison in the calling test.
        if (!bar)
            return { QString(), false };
        const std::pair<QString, bool> seen { bar->text(), bar->background() == kErrorRed };
        // Deleted directly, not through its own timeout, which would depend on the clock the test
        // holds still.
        delete bar;
        return seen;
    }

    bool noSnack() const
    {
        // Posted events run first; without that the check could pass just before a queued snack
        // appears.
        waitForPosted();
        return navigator()->currentSnackBar() == nullptr;
    }

    // `loadsBefore` must be read before the action, or a quick reload would already be counted in
    // it and the wait would run out.
    bool reloadedFrom(int loadsBefore)
    {
        return waitUntil([&] { return home->view().loadsStarted() > loadsBefore && !home->view().isLoading(); });
    }

    bool overlaysClosed() const
    {
        return waitUntil([this] { return navigator()->overlays().isEmpty(); });
    }

    // Reads the stored preference and not the home's copy; a missing key counts as an empty list.
    QStringList muted() const
    {
        return prefs->getStringList(QStringLiteral("muted_chats_list_v1")).value_or(QStringList());
    }

    // Matches the whole path and keeps the order of arrival, so last() is the newest request and
    // size() can be compared before and after a tap.
    QList<TestServer::RecordedRequest> requestsTo(const QString &path) const
    {
        QList<TestServer::RecordedRequest> found;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    ChatMessage message(qint64 id, qint64 sender, qint64 receiver, const char *text) const
    {
        // A negative id marks a message that is still queued: -5 becomes "pending", 11 becomes
        // "sent".
        return ChatMessage(QJsonObject { { "id", id }, { "sender_id", sender }, { "receiver_id", receiver },
            { "text", text }, { "status", id < 0 ? "pending" : "sent" } });
    }

    // A new folder for each test, removed with the fixture, so no box carries over.
    QTemporaryDir boxFolder;
    UsersListScreen *home = nullptr;
};

TEST_F(ChatListMenusTest, EveryOneToOneRowButSavedMessagesOpensTheFullChatMenu)
{
    // One row of each kind: a person with a handle, a bot, and the assistant's chat. All three
    // must open the same menu.
    server.answerWithJson(QStringLiteral("/users"), 200,
        QJsonArray { QJsonObject { { "id", bob.id }, { "username", "bob" }, { "handle", "bobby" } },
            QJsonObject { { "id", 42 }, { "username", "Погода" }, { "is_bot", true } },
            QJsonObject { { "id", 777 }, { "username", "AI Ассистент" } } });
    open();
    // A secondary click is no long press.
    home->view().setCurrentTab(0);
    QListView *list = home->chatsPage()->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // The click goes to bob's row, which does have a menu, so its absence is down to the button
    // used.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
        list->visualRect(home->chatsModel().index(home->chatsModel().rowOfId(bob.id))).center());
    EXPECT_TRUE(absent(window.get(), QStringLiteral("userMenuSheet")));

    // Held on saved messages, the press stays a tap: it opens that chat.
    longPress(HomeTabPage::Tab::chats, me.id);
    EXPECT_TRUE(absent(window.get(), QStringLiteral("userMenuSheet"))) << "saved messages have no menu";
    // The release opened the chat, so the test goes back and waits for the home to be on top
    // before it holds another row.
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() != home; }));
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == home; }));

    // The subtitle is "@" and the handle where there is one, as in "@bobby", and otherwise the
    // plain words for a private chat.
    struct Case
    {
        qint64 id;
        QString name;
        QString subtitle;
    };
    for (const Case &c : { Case { bob.id, "bob", "@bobby" }, Case { 42, "Погода", "Личный чат" },
             Case { 777, "AI Ассистент", "Личный чат" } }) {
        SCOPED_TRACE(c.id);
        UserMenuSheet *sheet = userMenu(c.id);
        ASSERT_NE(sheet, nullptr);
        auto *header = sheet->findChild<ChatMenuHeader *>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->name(), c.name);
        EXPECT_EQ(header->subtitle(), c.subtitle);
        // Positions 0 to 2 and those from 4 on are compared. Position 3 is the block entry, whose
        // text depends on whether the profile has been answered yet.
        EXPECT_EQ(entryTexts(sheet).mid(0, 3),
            (QStringList { "Закрепить чат", "Без звука", "Просмотреть профиль" }));
        EXPECT_EQ(entryTexts(sheet).mid(4),
            (QStringList { "Добавить в папку", "Удалить переписку" }));
        // Closed before the next round, or userMenu could pick up this sheet again.
        navigator()->pop();
        ASSERT_TRUE(overlaysClosed());
    }
}

TEST_F(ChatListMenusTest, GroupAndChannelMenusNameTheirKindAndAskToLeaveWithTheNameAsPlainText)
{
    TestGroups &groups = TestGroups::of(server);
    // The name holds an ampersand and tags, to show that the dialog prints them as typed.
    const qint64 group = groups.create(bob.id, QStringLiteral("A&B <i>x</i>"), { me.id });
    const qint64 channel = groups.create(bob.id, QStringLiteral("Новости"), { me.id });
    // The channel is created like the group and differs from it by this flag, so the differing
    // words must come from there.
    groups.setChannel(channel, true);
    open();

    struct Case
    {
        qint64 id;
        QString subtitle;
        QString leave;
        QString title;
        QString question;
    };
    for (const Case &c : {
             Case { group, "Группа", "Покинуть группу", "Покинуть группу?",
                 "Вы уверены, что хотите выйти из A&B <i>x</i>?" },
             Case { channel, "Канал", "Покинуть канал", "Покинуть канал?",
                 "Вы уверены, что хотите выйти из Новости?" },
         }) {
        SCOPED_TRACE(c.subtitle.toStdString());
        GroupMenuSheet *sheet = groupMenu(c.id);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<ChatMenuHeader *>()->subtitle(), c.subtitle);
        // The whole list is compared: a group menu has no pin, profile or block entry.
        EXPECT_EQ(entryTexts(sheet), (QStringList { "Без звука", "Настройки", "Добавить в папку", c.leave }));
        tap(entry(sheet, "leaveEntry"));
        QWidget *dialog = child(window.get(), QStringLiteral("leaveGroupDialog"));
        ASSERT_NE(dialog, nullptr);
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // With Qt's automatic format, `<i>x</i>` could be taken for rich text and shown in
            // italics without its tags.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            texts << label->text();
        }
        // The first two labels are the title and the question; labels after them are checked for
        // their format only.
        EXPECT_EQ(texts.mid(0, 2), (QStringList { c.title, c.question }));
        tap(child(dialog, QStringLiteral("cancel")));
        ASSERT_TRUE(overlaysClosed());
    }
    // Counted after both rounds, so neither the group's cancel nor the channel's sent a request.
    EXPECT_EQ(server.requestCount(QStringLiteral("/groups/remove_member")), 0) << "cancel leaves nothing";
}

TEST_F(ChatListMenusTest, LeavingRemovesTheGroupAfterTheReloadAndARefusalShowsNothing)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 group = groups.create(bob.id, QStringLiteral("Команда"), { me.id });
    open();
    LogCapture log;

    // Every request to this path gets 500 until clearControls.
    server.answerWith(QStringLiteral("/groups/remove_member"), 500, QByteArrayLiteral("{}"));
    int loads = home->view().loadsStarted();
    tap(entry(groupMenu(group), "leaveEntry"));
    tap(child(window.get(), QStringLiteral("confirm")));
    // The log line is the one visible sign of a refusal. Waiting for it makes the checks for no
    // snack and no reload meaningful, as the answer has then been handled.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ChatListMenus: leaving the group failed")); }));
    EXPECT_TRUE(noSnack());
    EXPECT_EQ(home->view().loadsStarted(), loads);
    EXPECT_TRUE(groups.isMember(group, me.id));
    // The test server answers for itself again, so the same steps can now succeed.
    server.clearControls();

    loads = home->view().loadsStarted();
    tap(entry(groupMenu(group), "leaveEntry"));
    tap(child(window.get(), QStringLiteral("confirm")));
    // The row goes with the reload, so the model is read after it has ended.
    ASSERT_TRUE(reloadedFrom(loads));
    EXPECT_FALSE(groups.isMember(group, me.id));
    EXPECT_EQ(home->groupsModel().rowOfId(group), -1);
    // The refused attempt was recorded too, so the newest request is the accepted one.
    const QJsonObject body = QJsonDocument::fromJson(requestsTo("/groups/remove_member").last().body).object();
    EXPECT_EQ(body, (QJsonObject { { "group_id", group }, { "user_id", me.id } }));
}

TEST_F(ChatListMenusTest, MuteTogglesTheChatsKeyAndTheEntryReadsThePreferencesNotTheLastLoad)
{
    const qint64 group = TestGroups::of(server).create(bob.id, QStringLiteral("Команда"), { me.id });
    open();
    // The prefix keeps users and groups apart: user 5 and group 5 would be stored as user_5 and
    // group_5.
    const QString userKey = QStringLiteral("user_%1").arg(bob.id);
    const QString groupKey = QStringLiteral("group_%1").arg(group);

    tap(entry(userMenu(bob.id), "muteEntry"));
    ASSERT_TRUE(waitUntil([&] { return muted() == QStringList { userKey }; }));
    // The stored list changes first and the home's copy is awaited after it, so the next menu
    // opens on a settled home.
    ASSERT_TRUE(waitUntil([&] { return home->view().mutedChats() == QStringList { userKey }; }));
    UserMenuSheet *sheet = userMenu(bob.id);
    EXPECT_EQ(entry(sheet, "muteEntry")->text(), QStringLiteral("Включить звук"));
    tap(entry(sheet, "muteEntry"));
    // The second tap takes the key out again, so the list ends empty.
    ASSERT_TRUE(waitUntil([&] { return muted().isEmpty(); }));

    tap(entry(groupMenu(group), "muteEntry"));
    ASSERT_TRUE(waitUntil([&] { return muted() == QStringList { groupKey }; }));

    // The chat header beside the list mutes without the home reading again.
    ASSERT_TRUE(waitUntil([&] { return home->view().mutedChats() == QStringList { groupKey }; }));
    // Written past the home, whose own copy still holds the group's key alone. If the entry used
    // that copy it would offer to mute bob, and the next expectation would fail.
    prefs->setStringList(QStringLiteral("muted_chats_list_v1"), { groupKey, userKey });
    sheet = userMenu(bob.id);
    EXPECT_EQ(entry(sheet, "muteEntry")->text(), QStringLiteral("Включить звук"));
    tap(entry(sheet, "muteEntry"));
    // Unmuting bob takes out his key and leaves the group's in place.
    EXPECT_TRUE(waitUntil([&] { return muted() == QStringList { groupKey }; }));
    // The single request is the load made by open.
    EXPECT_EQ(server.requestCount(QStringLiteral("/users")), 1) << "muting asks the server nothing";
}

TEST_F(ChatListMenusTest, PinAppendsTheIdAndMovesTheRowUnderSavedMessagesThenUnpins)
{
    const qint64 carol = server.createUser(QStringLiteral("carol")).id;
    const qint64 dave = server.createUser(QStringLiteral("dave")).id;
    // Carol is pinned before the home opens, so there is already an entry for dave's id to be
    // placed behind.
    prefs->setStringList(QStringLiteral("pinned_chats"), { QString::number(carol) });
    open();
    ChatListModel &chats = home->chatsModel();
    // Saved messages come first, then the pinned carol, then the others.
    ASSERT_EQ(chats.ids(), (QList<qint64> { me.id, carol, bob.id, dave }));

    UserMenuSheet *sheet = userMenu(dave);
    EXPECT_EQ(entry(sheet, "pinEntry")->text(), QStringLiteral("Закрепить чат"));
    tap(entry(sheet, "pinEntry"));
    // Ids are stored as decimal text, and the new one goes to the end of the list, after carol's.
    ASSERT_TRUE(waitUntil([&] {
        return prefs->getStringList(QStringLiteral("pinned_chats"))
            == QStringList { QString::number(carol), QString::number(dave) };
    }));
    // Dave moves past bob but stays below carol, so pinned rows follow the order in which they
    // were pinned.
    ASSERT_TRUE(waitUntil([&] { return chats.ids() == QList<qint64> { me.id, carol, dave, bob.id }; }));

    sheet = userMenu(dave);
    EXPECT_EQ(entry(sheet, "pinEntry")->text(), QStringLiteral("Открепить чат"));
    tap(entry(sheet, "pinEntry"));
    // Unpinning removes dave's id alone; carol stays pinned.
    ASSERT_TRUE(waitUntil([&] {
        return prefs->getStringList(QStringLiteral("pinned_chats")) == QStringList { QString::number(carol) };
    }));
    // Without the pin, dave returns to his old place behind bob.
    ASSERT_TRUE(waitUntil([&] { return chats.ids() == QList<qint64> { me.id, carol, bob.id, dave }; }));
}

TEST_F(ChatListMenusTest, TheFolderPickerShowsAHintWithoutFoldersAndMovesTheChatInAndOut)
{
    open();
    tap(entry(userMenu(bob.id), "foldersEntry"));
    auto *picker = overlay<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    auto *hint = picker->findChild<QLabel *>(QStringLiteral("noFoldersHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Сначала создайте папку в разделе 'Папки' на главном экране"));
    // The hint stands in for the folder rows, so no row may be there to tap.
    EXPECT_TRUE(picker->findChildren<ChatMenuRow *>().isEmpty());
    tap(child(picker, QStringLiteral("closePicker")));
    ASSERT_TRUE(overlaysClosed());

    // Bob is in folder 7 and not in folder 8, which gives the picker one row of each state.
    TestFolders::of(server).set(me.id,
        QJsonArray { QJsonObject { { "id", 7 }, { "name", "Работа" }, { "icon", "work" },
                         { "items", QJsonArray { QJsonObject { { "target_id", bob.id }, { "group_id", 0 } } } } },
            QJsonObject { { "id", 8 }, { "name", "Друзья" }, { "icon", "star" }, { "items", QJsonArray() } } });
    // The home loaded before these folders existed, so it has to load again before the picker can
    // list them.
    int loads = home->view().loadsStarted();
    detach(home->view().loadData(), QStringLiteral("test: load"));
    ASSERT_TRUE(reloadedFrom(loads));

    // `row` is the position in the picker. An empty `status` leaves the answer to the test server,
    // while a value forces that status.
    struct Case
    {
        int row;
        QByteArray method;
        std::optional<int> status;
        QString snack;
        bool red;
        bool reload;
    };
    // The order matters, as the rounds build on each other. Bob leaves folder 7, then an add to
    // folder 8 is refused and must change nothing, so the last round can still add him there.
    for (const Case &c : {
             Case { 0, "DELETE", std::nullopt, "Удалено из папки", false, true },
             Case { 1, "POST", 500, "Ошибка изменения состава папки", true, false },
             Case { 1, "POST", std::nullopt, "Добавлено в папку", false, true },
         }) {
        SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.status.value_or(200)));
        // Row 0 is folder 7, which holds bob, so a tap removes him; row 1 is folder 8, where a tap
        // adds him.
        const bool holds = c.row == 0;
        const qint64 folderId = holds ? 7 : 8;
        const QString path = QStringLiteral("/folders/%1/items").arg(folderId);
        if (c.status)
            server.answerWith(path, *c.status, QByteArrayLiteral("{}"));
        tap(entry(userMenu(bob.id), "foldersEntry"));
        picker = overlay<FolderPickerDialog>();
        ASSERT_NE(picker, nullptr);
        const QList<ChatMenuRow *> rows = picker->findChildren<ChatMenuRow *>();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0)->text(), QStringLiteral("Работа"));
        // The icon tells the state before the tap: a check for a folder that holds the chat, a
        // plus for one that does not.
        EXPECT_EQ(rows.at(c.row)->trailing(), holds ? MaterialIcons::checkCircle : MaterialIcons::add);
        // Two rounds post to folder 8, so the count starts at 0 in the refused round and at 1 in
        // the accepted one.
        const int before = requestsTo(path).size();
        loads = home->view().loadsStarted();
        tap(rows.at(c.row));
        // The snack appears after the answer, so by the time it is taken the request has been
        // recorded.
        const auto [snack, red] = takeSnack();
        EXPECT_EQ(snack, c.snack);
        EXPECT_EQ(red, c.red);
        const QList<TestServer::RecordedRequest> sent = requestsTo(path);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().method, c.method);
        // Removing and adding send the same body; the HTTP method tells them apart. For a chat
        // with a user, the group id is sent as 0.
        EXPECT_EQ(QJsonDocument::fromJson(sent.last().body).object(),
            (QJsonObject { { "target_id", bob.id }, { "group_id", 0 } }));
        // A change that was accepted makes the home load again; after a refusal the number of
        // loads must stay as it was.
        if (c.reload)
            EXPECT_TRUE(reloadedFrom(loads));
        else
            EXPECT_EQ(home->view().loadsStarted(), loads);
        server.clearControls();
    }
    // Out of one folder, into the other: the home's folders say so.
    const QJsonArray folders = home->view().folders();
    // Checked in the home's own folders, which the reload of the last round brought from the
    // server.
    EXPECT_FALSE(ChatListMenus::folderHolds(folders.at(0).toObject(), std::nullopt, bob.id));
    EXPECT_TRUE(ChatListMenus::folderHolds(folders.at(1).toObject(), std::nullopt, bob.id));
}

TEST_F(ChatListMenusTest, TheBlockEntryLoadsOnceAndSettlesFromTheProfileAnswer)
{
    open();
    const QString profile = QStringLiteral("/profile/%1").arg(bob.id);
    // The profile request gets no answer, which keeps the entry in its loading state for the
    // checks below.
    server.stall(profile);
    UserMenuSheet *sheet = userMenu(bob.id);
    ChatMenuRow *block = entry(sheet, "blockEntry");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text(), QStringLiteral("Загрузка..."));
    EXPECT_FALSE(block->isEnabled());
    EXPECT_TRUE(block->isLoading());
    // The request has reached the server before the sheet is resized, so a second one would show
    // up in the count.
    ASSERT_TRUE(waitUntil([&] { return server.stalledCount() == 1; }));
    // Held open while the answer waits, resized and repainted: still one request.
    window->resize(1280, 720);
    waitUntil([&] { return sheet->width() > 600; });
    // Painting the sheet off screen must not set off another profile request.
    sheet->grab();
    // Tapped while disabled: the sheet has to stay open and nothing may be sent.
    tap(block);
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->overlays().size(), 1) << "a disabled entry takes no tap";
    EXPECT_EQ(requestsTo(profile).size(), 1);
    navigator()->pop();
    ASSERT_TRUE(overlaysClosed());
    // Ends the stall, so the answers set below can arrive.
    server.clearControls();

    struct Case
    {
        const char *what;
        int status;
        QByteArray body;
        QString expected;
    };
    // The JSON value true is the one answer here that yields the unblock text. The text "true", an
    // error, an array and a page that is not JSON all count as not blocked.
    for (const Case &c : {
             Case { "blocked", 200, R"({"id":1,"is_blocked_by_me":true})", "Разблокировать" },
             Case { "the text true", 200, R"({"id":1,"is_blocked_by_me":"true"})", "Заблокировать пользователя" },
             Case { "a failure", 500, "{}", "Заблокировать пользователя" },
             Case { "no object", 200, "[1,2]", "Заблокировать пользователя" },
             Case { "no JSON", 200, "<html>", "Заблокировать пользователя" },
         }) {
        SCOPED_TRACE(c.what);
        // Set before the menu opens, because opening it is what sends the profile request.
        server.answerWith(profile, c.status, c.body);
        sheet = userMenu(bob.id);
        block = entry(sheet, "blockEntry");
        ASSERT_TRUE(waitUntil([&] { return !block->isLoading(); }));
        EXPECT_EQ(block->text(), c.expected);
        // The entry can be used after a failed profile request too; it does not stay stuck in
        // loading.
        EXPECT_TRUE(block->isEnabled());
        navigator()->pop();
        ASSERT_TRUE(overlaysClosed());
        server.clearControls();
    }
}

TEST_F(ChatListMenusTest, BlockAndUnblockReportOnlyWhatTheServerAccepted)
{
    open();
    LogCapture log;
    TestChatState &state = TestChatState::of(server);
    // Opens a fresh menu each time and waits for the profile, so the entry reflects the server's
    // state at that moment. Tapping it earlier would do nothing, as it is disabled while loading.
    const auto openBlockEntry = [&]() -> ChatMenuRow * {
        ChatMenuRow *block = entry(userMenu(bob.id), "blockEntry");
        if (block)
            waitUntil([&] { return !block->isLoading(); });
        return block;
    };

    // A block that fails is only logged: no snack and no reload.
    server.answerWith(QStringLiteral("/block_user"), 500, QByteArrayLiteral("{}"));
    int loads = home->view().loadsStarted();
    tap(openBlockEntry());
    // Waits until the failure has been handled; before that, the absence of a snack would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ChatListMenus: block failed")); }));
    EXPECT_TRUE(noSnack());
    EXPECT_EQ(home->view().loadsStarted(), loads);
    server.clearControls();

    loads = home->view().loadsStarted();
    tap(openBlockEntry());
    // Blocking is reported in red even when it succeeds, while the unblock message further down is
    // not red.
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Пользователь заблокирован"), true));
    EXPECT_TRUE(reloadedFrom(loads));
    // The server's record is checked, so the snack is known to report what really happened there.
    EXPECT_TRUE(state.blocks.value(me.id).contains(bob.id));

    // The server refuses to unblock from here on. Unlike the failed block above, this has to show
    // an error snack.
    state.unblockRefused = true;
    ChatMenuRow *block = openBlockEntry();
    EXPECT_EQ(block->text(), QStringLiteral("Разблокировать"));
    loads = home->view().loadsStarted();
    tap(block);
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Ошибка"), true));
    // Nothing changed on the server, so the home is not loaded again.
    EXPECT_EQ(home->view().loadsStarted(), loads);
    EXPECT_TRUE(state.blocks.value(me.id).contains(bob.id));

    // The same entry is tried again with the refusal lifted, which shows that the failed attempt
    // left it usable.
    state.unblockRefused = false;
    loads = home->view().loadsStarted();
    tap(openBlockEntry());
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Пользователь разблокирован"), false));
    EXPECT_TRUE(reloadedFrom(loads));
    EXPECT_FALSE(state.blocks.value(me.id).contains(bob.id));
}

TEST_F(ChatListMenusTest, DeletingAChatKeepsTheBoxWhenRefusedAndEmptiesItOfTheChatQueuedCopiesIncluded)
{
    const qint64 carol = server.createUser(QStringLiteral("carol")).id;
    open();
    MessageStoreService &store = context->messageStore();
    // The messages go straight into the local store after the home has loaded; the test is about
    // what the delete does to that store.
    store.save(message(11, bob.id, me.id, "привет"));
    store.save(message(12, me.id, bob.id, "и тебе"));
    ChatMessage queued = message(-5, me.id, bob.id, "ещё не ушло");
    // The queued copy belongs to the same chat and must go as well, or the offline queue could
    // send it into a deleted chat.
    store.saveOwnCopy(queued);
    // A message from another chat, to show that the delete stops at bob's.
    store.save(message(13, carol, me.id, "другой чат"));
    // Reads the store anew on each call, so the same check serves before and after a delete.
    const auto idsWith = [&](qint64 peer) {
        QList<qint64> ids;
        for (const ChatMessage &m : store.loadConversation(peer, std::nullopt))
            ids << m.id().value_or(0);
        return ids;
    };
    // The queued message comes first although it was saved after the other two.
    ASSERT_EQ(idsWith(bob.id), (QList<qint64> { -5, 11, 12 }));
    ASSERT_EQ(store.pendingMessages().size(), 1);

    // Runs from the long press to the confirm button and checks the question on the way. It
    // returns before the server has answered, so the caller has to wait for the snack.
    const auto confirmDelete = [&] {
        UserMenuSheet *sheet = userMenu(bob.id);
        tap(entry(sheet, "deleteEntry"));
        QWidget *dialog = child(window.get(), QStringLiteral("deleteChatDialog"));
        ASSERT_NE(dialog, nullptr);
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_EQ(texts.mid(0, 2),
            (QStringList { "Удалить чат?", "Вы действительно хотите удалить чат с пользователем bob?" }));
        tap(child(dialog, QStringLiteral("confirm")));
    };

    // The server's answer decides: while it refuses, the local messages have to stay.
    server.answerWith(QStringLiteral("/clear_history"), 500, QByteArrayLiteral("{}"));
    int loads = home->view().loadsStarted();
    confirmDelete();
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Ошибка удаления чата"), true));
    // All three are still there, the queued one included.
    EXPECT_EQ(idsWith(bob.id), (QList<qint64> { -5, 11, 12 }));
    EXPECT_EQ(home->view().loadsStarted(), loads);
    // Lifts the refusal, so the second attempt reaches the server's normal answer.
    server.clearControls();

    loads = home->view().loadsStarted();
    confirmDelete();
    EXPECT_EQ(takeSnack(), std::make_pair(QStringLiteral("Чат успешно удален"), false));
    EXPECT_TRUE(reloadedFrom(loads));
    // Read after the reload has ended, so the check also shows that the reload brought nothing
    // back.
    EXPECT_EQ(idsWith(bob.id), QList<qint64>());
    EXPECT_TRUE(store.pendingMessages().isEmpty()) << "nothing left for the offline queue to send";
    // Carol's message 13 is untouched, so the store was cleared by chat and not as a whole.
    EXPECT_EQ(idsWith(carol), QList<qint64> { 13 });
    // The request names just the other user; the last one recorded is the accepted attempt.
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo("/clear_history").last().body).object(),
        (QJsonObject { { "other_id", bob.id } }));
}

TEST_F(ChatListMenusTest, AnswersThatArriveAfterTheSheetOrTheHomeHasGoneAreDropped)
{
    open();
    // The profile answers after its sheet was dismissed.
    const QString profile = QStringLiteral("/profile/%1").arg(bob.id);
    // Keeps the answer back until releaseHeld, so the test chooses the moment it arrives.
    server.hold(profile);
    ASSERT_NE(userMenu(bob.id), nullptr);
    // The request must have reached the server before the sheet closes; otherwise there would be
    // no late answer to test.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    navigator()->pop();
    ASSERT_TRUE(overlaysClosed());
    server.releaseHeld();
    // Once the API is idle the late answer has been delivered, with the entry it was meant for
    // already gone.
    ASSERT_TRUE(waitForApiIdle(context->api()));
    server.clearControls();

    // The delete answers after the home has left the stack.
    server.hold(QStringLiteral("/clear_history"));
    tap(entry(userMenu(bob.id), "deleteEntry"));
    tap(child(window.get(), QStringLiteral("confirm")));
    // The delete is on its way, with its answer held, when the home is replaced.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    auto *other = new QWidget;
    // Replaces the whole stack, so the home that started the delete goes away while its request is
    // still open.
    navigator()->pushAndRemoveAll(other, PageTransition::none());
    // The old home must not be touched from here on.
    home = nullptr;
    server.releaseHeld();
    ASSERT_TRUE(waitForApiIdle(context->api()));
    // The request itself was sent once; leaving the home neither cancels nor repeats it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/clear_history")), 1);
    // Neither the success nor the error snack may appear on the page that took the home's place.
    EXPECT_TRUE(noSnack());
    EXPECT_EQ(navigator()->top(), other);
}

TEST_F(ChatListMenusTest, HostileEntriesOpenTheirMenusWithNamesAsPlainText)
{
    // Three kinds of difficult names: 10,000 letters without a break, HTML tags, and text with
    // direction marks and joined emoji.
    const QString longName(10000, QChar(u'Щ'));
    const QString html = QStringLiteral("<b>bold</b> & <img src=x>");
    const QString rtl = QStringLiteral("\u202Eевокуп\u200F 🎉👩‍👩‍👧");
    // Bob's id comes as text here, and his row must still be found under the number.
    server.answerWithJson(QStringLiteral("/users"), 200,
        QJsonArray { QJsonObject { { "id", QString::number(bob.id) }, { "username", longName } },
            QJsonObject { { "id", 51 }, { "username", html }, { "handle", rtl }, { "avatar_url", "javascript:x" } },
            QJsonObject { { "id", 52 }, { "username", rtl } } });
    // The first group has its channel flag as the text "1", the second as the number 1; the menus
    // below tell them apart.
    server.answerWithJson(QStringLiteral("/groups/my"), 200,
        QJsonArray { QJsonObject { { "id", "61" }, { "name", html }, { "is_channel", "1" } },
            QJsonObject { { "id", 62 }, { "name", longName }, { "is_channel", 1 } } });
    // Profiles that are valid JSON but not objects: an array here and a bare text for user 52.
    server.answerWithJson(QStringLiteral("/profile/51"), 200, QJsonArray { 1, 2 });
    server.answerWith(QStringLiteral("/profile/52"), 200, QByteArrayLiteral("\"text\""));
    open();

    struct Case
    {
        qint64 id;
        QString name;
    };
    for (const Case &c : { Case { bob.id, longName }, Case { 51, html }, Case { 52, rtl } }) {
        UserMenuSheet *sheet = userMenu(c.id);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<ChatMenuHeader *>()->name(), c.name);
        // The long name has to fit into the sheet and may not push it wider than the window.
        EXPECT_LE(sheet->width(), window->width());
        ChatMenuRow *block = entry(sheet, "blockEntry");
        ASSERT_TRUE(waitUntil([&] { return !block->isLoading(); }));
        // Every profile in this test leaves the entry on the block text, the malformed ones
        // included.
        EXPECT_EQ(block->text(), QStringLiteral("Заблокировать пользователя"));
        // Makes the sheet paint, so the names also pass through layout and drawing.
        sheet->grab();
        navigator()->pop();
        ASSERT_TRUE(overlaysClosed());
    }
    for (const Case &c : { Case { 61, html }, Case { 62, longName } }) {
        GroupMenuSheet *sheet = groupMenu(c.id);
        ASSERT_NE(sheet, nullptr);
        auto *header = sheet->findChild<ChatMenuHeader *>();
        EXPECT_EQ(header->name(), c.name);
        // Only the number 1 makes a channel: 62 is called one, while 61 with the text "1" stays a
        // group.
        EXPECT_EQ(header->subtitle(), c.id == 62 ? QStringLiteral("Канал") : QStringLiteral("Группа"));
        tap(entry(sheet, "leaveEntry"));
        QWidget *dialog = child(window.get(), QStringLiteral("leaveGroupDialog"));
        ASSERT_NE(dialog, nullptr);
        // The name appears in the question, so no label may read its tags as markup.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        dialog->grab();
        tap(child(dialog, QStringLiteral("cancel")));
        ASSERT_TRUE(overlaysClosed());
    }
}

// Pictures of every sheet and dialog for people to look at, in both
// languages and themes at both sizes.
TEST_F(ChatListMenusTest, PicturesOfEverySheetAndDialog)
{
    const qint64 channel = TestGroups::of(server).create(bob.id, QStringLiteral("Новости Velmora"), { me.id });
    TestGroups::of(server).setChannel(channel, true);
    const QString profile = QStringLiteral("/profile/%1").arg(bob.id);
    // Two themes, two languages and two sizes make 8 rounds. Each takes 7 pictures, so a full run
    // gives 56.
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        applyDefaultTheme(brightness);
        for (const char *language : { "ru", "en" }) {
            context->locale().setLanguage(QLatin1String(language));
            for (const QSize size : { QSize(420, 800), QSize(1280, 720) }) {
                window->resize(size);
                // Puts language, shade and size into the file name, such as `_ru_`, the shade and
                // `_420x800.png`, so no round overwrites another's pictures.
                const QString suffix = QStringLiteral("_%1_%2_%3x%4.png")
                                           .arg(QLatin1String(language))
                                           .arg(shadeName(brightness))
                                           .arg(size.width())
                                           .arg(size.height());
                // The round before ended with two folders. They are cleared before the home opens,
                // or the picture without folders would show them.
                TestFolders::of(server).set(me.id, QJsonArray());
                open();
                // Takes the picture, then pops whatever is open, a dialog or a sheet, so each
                // picture starts from the bare home.
                const auto shot = [&](const QString &name) {
                    EXPECT_TRUE(screenshot(QStringLiteral("chat_menu_") + name + suffix));
                    while (!navigator()->overlays().isEmpty())
                        navigator()->pop();
                    ASSERT_TRUE(overlaysClosed());
                };

                // Without an answer the block entry stays in its loading state for as long as the
                // picture takes.
                server.stall(profile);
                ASSERT_NE(userMenu(bob.id), nullptr);
                shot(QStringLiteral("loading"));
                server.clearControls();

                // Set before the menu opens, as the entry reads the block from the profile
                // requested then.
                TestChatState::of(server).blocks[me.id].insert(bob.id);
                ChatMenuRow *block = entry(userMenu(bob.id), "blockEntry");
                // The picture has to show the settled text, so the loading state must be over.
                ASSERT_TRUE(block && waitUntil([&] { return !block->isLoading(); }));
                shot(QStringLiteral("blocked"));
                // Cleared again, so bob is not blocked in the next round.
                TestChatState::of(server).blocks[me.id].clear();

                ASSERT_NE(groupMenu(channel), nullptr);
                shot(QStringLiteral("channel"));

                tap(entry(userMenu(bob.id), "foldersEntry"));
                ASSERT_NE(overlay<FolderPickerDialog>(), nullptr);
                shot(QStringLiteral("no_folders"));

                tap(entry(userMenu(bob.id), "deleteEntry"));
                ASSERT_NE(child(window.get(), QStringLiteral("deleteChatDialog")), nullptr);
                shot(QStringLiteral("delete"));

                tap(entry(groupMenu(channel), "leaveEntry"));
                ASSERT_NE(child(window.get(), QStringLiteral("leaveGroupDialog")), nullptr);
                shot(QStringLiteral("leave"));

                // Folders come last, because the picture without them needs an empty list. Folder
                // 7 holds bob; folder 8 has no "items" at all and must still be listed.
                TestFolders::of(server).set(me.id,
                    QJsonArray { QJsonObject { { "id", 7 }, { "name", "Работа" }, { "icon", "work" },
                                     { "items",
                                         QJsonArray { QJsonObject { { "target_id", bob.id }, { "group_id", 0 } } } } },
                        QJsonObject { { "id", 8 }, { "name", "Друзья" }, { "icon", "star" } } });
                const int loads = home->view().loadsStarted();
                // The open home still has the empty folder list, so it loads again before the
                // picker is shown.
                detach(home->view().loadData(), QStringLiteral("test: load"));
                ASSERT_TRUE(reloadedFrom(loads));
                tap(entry(userMenu(bob.id), "foldersEntry"));
                ASSERT_NE(overlay<FolderPickerDialog>(), nullptr);
                shot(QStringLiteral("folders"));
            }
        }
    }
    // Puts the default theme back, so the tests that follow do not run in the dark one.
    applyDefaultTheme();
}

} // namespace
