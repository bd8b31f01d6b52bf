// The folder bar, the folder editor and the folders page offscreen with real
// input against the local test server.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/net/socket_provider.h"
#include "core/session/session.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "home/chat_folder.h"
#include "home/chat_folders_screen_view.h"
#include "home/chat_list_model.h"
#include "home/home_routes.h"
#include "home/ui/chat_folders_screen.h"
#include "home/ui/empty_state.h"
#include "home/ui/folder_bar.h"
#include "home/ui/folder_editor_dialog_widget.h"
#include "home/ui/home_screen_fixture.h"
#include "home/ui/home_screens.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/run_task.h"
#include "support/test_client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Test code that clicks and types into the real widgets, then compares what they show, the view
// state behind them and the requests the test server recorded. Folders are mostly seeded on the
// server before a screen opens, because a screen loads its list when it is pushed. Screens and
// dialogs work asynchronously, so a step waits for a visible result before the next one depends on
// it. The helper here builds a folder item, used both as seed data and as the expected request
// body: a user is (id, 0) and a group is (0, id).
QJsonObject item(qint64 targetId, qint64 groupId)
{
    return QJsonObject { { QStringLiteral("target_id"), targetId }, { QStringLiteral("group_id"), groupId } };
}

// Adds folder helpers to the home fixture. Tests share the inherited server, context and window,
// and look dialogs up among the navigator's overlays rather than in the page that opened them.
class ChatFoldersScreenTest : public HomeScreenFixture
{
protected:
    void SetUp() override
    {
        HomeScreenFixture::SetUp();
        // A second user beside bob. Tests leave her out of a folder to check an unticked row, or
        // pick her before him so that the order of picks differs from the order in which the
        // accounts were made.
        carol = server.createUser(QStringLiteral("carol"));
    }

    void TearDown() override
    {
        // The pointer does not own the screen. It is cleared before the base takes the rest down,
        // so nothing that runs there can reach the screen through it.
        home = nullptr;
        HomeScreenFixture::TearDown();
    }

    // The server's own folder store: seeding and reading it skips the client, so a test can set
    // malformed folders or check what the server really holds after an action in the UI.
    TestFolders &folders() { return TestFolders::of(server); }

    // Replaces the navigator's whole stack with a fresh home and waits for its first load.
    // Pointers to screens opened earlier must not be used after this call. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and so do not compile in a function
    // that returns one.
    UsersListScreen *openHome()
    {
        home = new UsersListScreen(*context, me.id, QStringLiteral("Анна"), std::nullopt);
        navigator()->pushAndRemoveAll(home, PageTransition::none());
        EXPECT_TRUE(waitUntil([this] { return !home->view().isLoading(); }));
        return home;
    }

    // The folders page pushed, once it has loaded.
    ChatFoldersScreen *openPage(bool waitForLoad = true)
    {
        // The cast is unchecked: it relies on the registry building a ChatFoldersScreen for this
        // route.
        auto *page = static_cast<ChatFoldersScreen *>(context->screens().create<ChatFoldersRoute>());
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        // Tests that stall the folders request pass false, since the page would stay loading and
        // this wait could only time out.
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([page] { return !page->view().isLoading(); }));
        }
        return page;
    }

    static void type(QWidget *editor, const QString &text)
    {
        // One key event for each UTF-16 unit, so the field goes through every intermediate text as
        // with real typing. A character such as an emoji would arrive as two halves, which is why
        // the emoji test pastes instead.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Returns the last overlay in the list that has this type, or nullptr if there is none. With
    // two dialogs of one type stacked, that is the one added later.
    template <typename T> T *overlay() const
    {
        const QList<QWidget *> overlays = navigator()->overlays();
        // The index is signed, so the countdown can pass zero and stop; an empty list starts at -1
        // and skips the loop.
        for (qsizetype i = overlays.size() - 1; i >= 0; --i) {
            if (auto *found = qobject_cast<T *>(overlays.at(i)))
                return found;
        }
        return nullptr;
    }

    // For dialogs the tests know only by object name. Returns the first match from the front of
    // the list, or nullptr, so callers can poll it while the dialog is opening.
    QWidget *overlayNamed(const QString &name) const
    {
        for (QWidget *o : navigator()->overlays()) {
            if (o->objectName() == name)
                return o;
        }
        return nullptr;
    }

    // The snack bar once one with this text shows; its background in `red`.
    bool snackShows(const QString &text, bool *red = nullptr)
    {
        // The whole text must match. If it never does, the result is false and `red` stays
        // untouched, so callers preset it to the opposite of what they expect: a check on it then
        // passes only if the colour was really read.
        const bool shown = waitUntil([&] {
            QWidget *bar = navigator()->currentSnackBar();
            return bar && bar->accessibleName() == text;
        });
        if (shown && red) {
            // Red means the red channel exceeds the green one by more than 60. A background of
            // (200, 50, 50) counts, as 200 > 110; a grey of (50, 50, 50) does not, as 50 < 110.
            // The test therefore does not depend on the exact shade of a theme.
            const QColor background = static_cast<SnackBar *>(navigator()->currentSnackBar())->background();
            *red = background.red() > background.green() + 60;
        }
        return shown;
    }

    // Requests other than GET whose path starts with the prefix, in recorded order. "/folders"
    // also matches "/folders/4/items", so making a folder and filling it appear in one list.
    // Reloads are GETs and drop out. Requests from earlier steps count too unless the test clears
    // them first.
    QList<TestServer::RecordedRequest> changesUnder(const QString &prefix) const
    {
        QList<TestServer::RecordedRequest> found;
        for (const TestServer::RecordedRequest &request : server.requests()) {
            if (request.path.startsWith(prefix) && request.method != "GET")
                found.append(request);
        }
        return found;
    }

    QStringList visibleLabelTexts(QWidget *parent) const
    {
        QStringList texts;
        for (QLabel *label : parent->findChildren<QLabel *>()) {
            // A QLabel is visible only if its ancestors are shown as well, so the heading of a
            // hidden section is left out even when the label itself was never hidden.
            if (label->isVisible())
                texts << label->text();
        }
        return texts;
    }

    TestServer::CreatedUser carol;
    // Set by openHome and not owned. openPage replaces the whole stack, so a test that calls it
    // must open the home again before using this pointer.
    UsersListScreen *home = nullptr;
};

// --- the folder bar ---

TEST_F(ChatFoldersScreenTest, WithoutFoldersTheBarOffersAllChatsSelectedAndBothButtons)
{
    openHome();
    QWidget *bar = child(home->chatsPage(), QStringLiteral("folderBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), FolderBar::kHeight);
    const QStringList expected { QStringLiteral("Все чаты"), QStringLiteral("Новая папка"), QStringLiteral("Управление") };
    QStringList shown;
    EXPECT_TRUE(waitUntil([&] {
        // Cleared on each poll; otherwise the names from a failed attempt would pile up and the
        // lists could never become equal. The comparison covers order too, which here is the order
        // of the child widgets, not their position on screen.
        shown.clear();
        for (QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                shown << button->accessibleName();
        }
        return shown == expected;
    })) << qPrintable(shown.join(QLatin1Char(',')));
    // "Все чаты" leads with no icon and is the selected chip.
    QWidget *all = child(bar, QStringLiteral("allChatsChip"));
    EXPECT_EQ(all->property("glyph").toInt(), 0);
    EXPECT_TRUE(all->property("selected").toBool());
}

TEST_F(ChatFoldersScreenTest, ASecondTapKeepsAFolderSelectedAndOnlyAllChatsClearsIt)
{
    folders().set(me.id, QJsonArray { QJsonObject { { "id", 4 }, { "name", "Работа" }, { "icon", "work" },
                              { "items", QJsonArray { item(bob.id, 0) } } } });
    openHome();
    // The same chip is tapped twice. If it worked as a toggle, the second tap would end with no
    // folder selected instead of folder 4.
    for (int tap = 0; tap < 2; ++tap) {
        click(child(home->chatsPage(), QStringLiteral("folderChip_4")));
        ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == 4; })) << tap;
    }
    click(child(home->chatsPage(), QStringLiteral("allChatsChip")));
    EXPECT_TRUE(waitUntil([&] { return !home->view().selectedFolderId(); }));
}

TEST_F(ChatFoldersScreenTest, ChipsShowTheirIconAndAPillOnlyAboveZeroAndAMouseDragScrollsWithoutSelecting)
{
    // Two levels: the outer optional tells whether the callback ran at all, the inner one carries
    // its argument, where nullopt would stand for no folder. A single optional could not tell
    // "never called" from "called for all chats".
    std::optional<std::optional<qint64>> selected;
    auto *bar = new FolderBar([&](std::optional<qint64> id) { selected = id; }, nullptr, nullptr, window.get());
    // The pills come from these counts through the folders' items: folder 1 holds user 2 and gets
    // 0, folder 2 holds user 3 and gets 1234.
    const QJsonArray users {
        QJsonObject { { "id", 2 }, { "unread_count", 0 } },
        QJsonObject { { "id", 3 }, { "unread_count", 1234 } },
    };
    QJsonArray list {
        QJsonObject { { "id", 1 }, { "name", "Ноль" }, { "icon", "nope" }, { "items", QJsonArray { item(2, 0) } } },
        QJsonObject { { "id", 2 }, { "name", "Много" }, { "icon", "music" }, { "items", QJsonArray { item(3, 0) } } },
    };
    // Seven more folders with long names, ids 3 to 9, make the strip wider than the bar's 320
    // pixels. Without that the scroll bar has no range and the drag below could prove nothing.
    for (int i = 3; i < 10; ++i)
        list.append(QJsonObject { { "id", i }, { "name", QStringLiteral("Длинная папка %1").arg(i) } });
    bar->setGeometry(0, 0, 320, FolderBar::kHeight);
    bar->setFolders(list, std::nullopt, users, QJsonArray {});
    bar->show();
    bar->raise();
    QWidget *zero = child(bar, QStringLiteral("folderChip_1"));
    QWidget *many = child(bar, QStringLiteral("folderChip_2"));
    ASSERT_TRUE(zero && many);
    // An icon name that is not known, "nope", must end in the same glyph as a folder with no icon
    // value.
    EXPECT_EQ(zero->property("glyph").toInt(), int(folderIconFor(QJsonValue())));
    EXPECT_EQ(zero->property("unread").toLongLong(), 0);
    EXPECT_EQ(many->property("glyph").toInt(), int(folderIconFor(QJsonValue(QStringLiteral("music")))));
    EXPECT_EQ(many->property("unread").toLongLong(), 1234);
    EXPECT_GT(many->width(), zero->width());

    QScrollBar *scroll = bar->scrollArea()->horizontalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    const QPoint from = many->rect().center();
    QTest::mousePress(many, Qt::LeftButton, {}, from);
    // Ten moves of 15 pixels end 150 to the left of the press. They are small steps, as from a
    // real mouse, and the check asks only for more than 100 so that some distance may be used up
    // before the drag starts.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(many, from - QPoint(step * 15, 0));
    QTest::mouseRelease(many, Qt::LeftButton, {}, from - QPoint(150, 0));
    EXPECT_GT(scroll->value(), 100);
    // The callback has not run: the press and release that frame a drag must not count as a tap on
    // the chip.
    EXPECT_FALSE(selected.has_value());
    // The wheel turns the strip sideways too.
    const int dragged = scroll->value();
    // Only the vertical angle is set, -120, which is one notch down on an ordinary wheel. The
    // event goes to the viewport, where a Qt scroll area takes its wheel events, and the strip has
    // to turn it into a sideways move.
    QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar->scrollArea()->viewport(), &wheel);
    EXPECT_GT(scroll->value(), dragged);
    // A plain tap still selects.
    click(many);
    ASSERT_TRUE(selected.has_value());
    // This compares the inner optional, so a call with nullopt fails here as well as a call with
    // another id.
    EXPECT_EQ(*selected, 2);
}

TEST_F(ChatFoldersScreenTest, TheBarsButtonsOpenTheEditorAndTheFoldersPageAndTheHomeReloadsAfterwards)
{
    openHome();
    click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    click(child(overlay<FolderEditorDialogWidget>(), QStringLiteral("cancel")));
    // The dialog has to be gone before the next click, which is meant for the bar underneath it.
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));

    click(child(home->chatsPage(), QStringLiteral("manageFoldersButton")));
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() != home; }));
    EXPECT_EQ(navigator()->top()->objectName(), QLatin1String(ChatFoldersRoute::name));
    // Read while the folders page is on top, so that only a load started by coming back raises the
    // count.
    const int loads = home->view().loadsStarted();
    navigator()->pop();
    // isLoading alone would pass at once, because it is also false before the reload begins. The
    // higher count shows that a load started, the flag that it ended.
    EXPECT_TRUE(waitUntil([&] { return home->view().loadsStarted() > loads && !home->view().isLoading(); }));
}

// --- the folder editor ---

TEST_F(ChatFoldersScreenTest, TheEditorSendsTheTrimmedNameWithThePicksInOrderAndAnnouncesIt)
{
    const qint64 group = TestGroups::of(server).create(me.id, QStringLiteral("Команда"));
    openHome();
    click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    FolderEditorDialogWidget *dialog = overlay<FolderEditorDialogWidget>();
    QLineEdit *name = dialog->nameField()->editor();
    // The test never focuses the field itself: the dialog must do so on opening.
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));

    // Three spaces trim to an empty name, which must not enable the button.
    type(name, QStringLiteral("   "));
    EXPECT_FALSE(dialog->createButton()->isEnabled());
    // Without clearing, the next text would be typed behind the three spaces.
    name->clear();
    type(name, QStringLiteral(" Работа "));
    EXPECT_TRUE(dialog->createButton()->isEnabled());

    QLabel *heading = child<QLabel>(dialog, QStringLiteral("pickedHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Добавить чаты (0)"));
    // Carol goes before bob although her account is newer, so the requests checked below can match
    // only if the editor keeps the order of the clicks.
    click(child(dialog, QStringLiteral("userRow_%1").arg(carol.id)));
    click(child(dialog, QStringLiteral("userRow_%1").arg(bob.id)));
    click(child(dialog, QStringLiteral("groupRow_%1").arg(group)));
    EXPECT_EQ(heading->text(), QStringLiteral("Добавить чаты (3)"));

    // A search that finds nothing hides both sections and keeps the picks.
    type(dialog->searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(absent(dialog, QStringLiteral("userRow_%1").arg(bob.id)));
    EXPECT_TRUE(absent(dialog, QStringLiteral("groupRow_%1").arg(group)));
    EXPECT_FALSE(visibleLabelTexts(dialog).contains(QStringLiteral("ЛИЧНЫЕ ДИАЛОГИ")));
    EXPECT_FALSE(visibleLabelTexts(dialog).contains(QStringLiteral("ГРУППЫ И КАНАЛЫ")));
    // Picks belong to the dialog's state and not to the visible rows: filtering a picked row away
    // must not unpick it.
    EXPECT_EQ(heading->text(), QStringLiteral("Добавить чаты (3)"));

    const int loads = home->view().loadsStarted();
    // From here the record holds only what the create button causes.
    server.clearRequests();
    click(dialog->createButton());
    bool red = true;
    EXPECT_TRUE(snackShows(QStringLiteral("Папка \"Работа\" успешно создана!"), &red));
    EXPECT_FALSE(red);
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    const QList<TestServer::RecordedRequest> sent = changesUnder(QStringLiteral("/folders"));
    // One request makes the folder, then one follows for each of the three picks. The bodies are
    // checked by position: the trimmed name, carol, bob, and last the group with a zero target.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(0).body).object().value("name").toString(), QStringLiteral("Работа"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(1).body).object(), item(carol.id, 0));
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(2).body).object(), item(bob.id, 0));
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(3).body).object(), item(0, group));
    // The home reloads and shows the new chip.
    EXPECT_TRUE(waitUntil([&] { return home->view().loadsStarted() > loads && home->view().folders().size() == 1; }));
}

TEST_F(ChatFoldersScreenTest, APasteIntoTheNameIsCutBetweenEmojiAndTheFieldKeepsNamesAsPlainText)
{
    openHome();
    click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    FolderEditorDialogWidget *dialog = overlay<FolderEditorDialogWidget>();
    QLineEdit *name = dialog->nameField()->editor();
    // The letter and 30 emoji make 1 + 30 × 2 = 61 UTF-16 units. The field keeps 24 emoji, 1 + 48
    // = 49 units; one unit more would be half of a surrogate pair and show as a broken character.
    QApplication::clipboard()->setText(QStringLiteral("a") + QStringLiteral("😀").repeated(30));
    name->setFocus();
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("a") + QStringLiteral("😀").repeated(24));
    // The view must hold the shortened text too, otherwise the folder would be created with a name
    // the user does not see.
    EXPECT_EQ(dialog->view().name(), name->text());
    navigator()->closeOverlay(dialog);
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
}

TEST_F(ChatFoldersScreenTest, AnOpenerWithoutChatsShowsOnlyTheNameAndTheIconsAndTheButtonsFitASmallWindow)
{
    auto *page = openPage();
    // Started without waiting for its end, because the dialog stays open until this test closes it
    // a few lines further down.
    detach(showFolderEditorDialog(page, *context, { QJsonArray {}, QJsonArray {}, nullptr }),
        QStringLiteral("test: editor"));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    FolderEditorDialogWidget *dialog = overlay<FolderEditorDialogWidget>();
    EXPECT_NE(child(dialog, QStringLiteral("folderName")), nullptr);
    EXPECT_NE(child(dialog, QStringLiteral("folderIconStrip")), nullptr);
    EXPECT_TRUE(absent(dialog, QStringLiteral("pickedHeading")));
    EXPECT_TRUE(absent(dialog, QStringLiteral("chatSearch")));
    EXPECT_EQ(child(dialog, QStringLiteral("folderIcon_folder"))->accessibleName(), QStringLiteral("Папка"));
    click(child(dialog, QStringLiteral("folderIcon_game")));
    EXPECT_EQ(dialog->view().selectedIcon(), QStringLiteral("game"));
    navigator()->closeOverlay(dialog);
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));

    // With chats, in windows of 420 pixels: both buttons inside the window.
    for (const QSize size : { QSize(420, 800), QSize(800, 420), QSize(420, 420) }) {
        // The size is set before the dialog opens, so that the dialog is laid out for this window
        // from the start.
        window->resize(size);
        detach(showFolderEditorDialog(page, *context,
                   { QJsonArray { QJsonObject { { "id", 5 }, { "username", "Борис" } } }, QJsonArray {}, nullptr }),
            QStringLiteral("test: editor"));
        ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
        dialog = overlay<FolderEditorDialogWidget>();
        // Positions are read only when the opening animation is over; before that the dialog may
        // still be moving or growing.
        ASSERT_TRUE(waitForAnimations());
        // The dialog takes its normal width unless the window is too narrow: at 420 pixels it may
        // use at most 420 - 48 = 372.
        EXPECT_LE(dialog->width(), std::min(FolderEditorDialogWidget::kWidth, size.width() - 48));
        for (const char *button : { "cancel", "createFolder" }) {
            QWidget *b = child(dialog, QLatin1String(button));
            ASSERT_NE(b, nullptr);
            // The button's own geometry is relative to its parent. It is mapped to the window so
            // that both rectangles use the same coordinates.
            const QRect inWindow(b->mapTo(window.get(), QPoint()), b->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << button << " in " << size.width() << "x" << size.height();
            // Being inside the window is not enough: a button squeezed below its minimum height
            // would pass the check above.
            EXPECT_GE(b->height(), b->minimumSizeHint().height()) << button;
        }
        navigator()->closeOverlay(dialog);
        ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    }
}

TEST_F(ChatFoldersScreenTest, ARefusedItemShowsTheFailureInRedAndKeepsTheInput)
{
    openHome();
    click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    FolderEditorDialogWidget *dialog = overlay<FolderEditorDialogWidget>();
    type(dialog->nameField()->editor(), QStringLiteral("Работа"));
    click(child(dialog, QStringLiteral("userRow_%1").arg(bob.id)));
    click(child(dialog, QStringLiteral("userRow_%1").arg(carol.id)));
    // The failure is set on the items path and not on the folder's own request, so creation breaks
    // off part of the way, after the folder itself was asked for.
    server.failAfter(QStringLiteral("/folders/<id>/items"), 1, 400);
    // Holding the request freezes the creation in progress. Otherwise it could finish before the
    // busy state is looked at.
    server.hold(QStringLiteral("/folders"), "POST");
    click(dialog->createButton());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(dialog->createButton()->isBusy());
    server.releaseHeld(0);
    ASSERT_TRUE(waitUntil([&] {
        // Only the start of the message is compared, because the rest carries the details of the
        // error.
        QWidget *bar = navigator()->currentSnackBar();
        return bar && bar->accessibleName().startsWith(QStringLiteral("Ошибка создания папки: "));
    }));
    bool red = false;
    // The text is the bar's own, so this call serves only to read the colour.
    snackShows(navigator()->currentSnackBar()->accessibleName(), &red);
    EXPECT_TRUE(red);
    // The same pointer, not just a dialog of the same type: closing and reopening the editor would
    // not count as keeping the input.
    EXPECT_EQ(overlay<FolderEditorDialogWidget>(), dialog);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Работа"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("pickedHeading"))->text(), QStringLiteral("Добавить чаты (2)"));
    navigator()->closeOverlay(dialog);
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
}

// --- the folders page ---

TEST_F(ChatFoldersScreenTest, WithoutFoldersThePageShowsTheEmptyStateAndABareFolderCountsNoChats)
{
    ChatFoldersScreen *page = openPage();
    auto *empty = child<EmptyState>(page, QStringLiteral("foldersEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Папки отсутствуют"));
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Создать первую папку"));
    click(empty->actionButton());
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    navigator()->closeOverlay(overlay<FolderEditorDialogWidget>());

    // A folder with only an id and a name. The missing icon has to fall back to the default glyph
    // and the missing items have to count as zero. The name holds markup and a right-to-left mark,
    // to show that neither is interpreted or stripped.
    folders().set(me.id, QJsonArray { QJsonObject { { "id", 3 }, { "name", "<b>Голая</b>\u200f" } } });
    // The store was changed behind the page's back, so the page has to be told to load. runTask
    // returns once that load is over, and the card can be looked up right away.
    runTask(page->view().loadFolders());
    QWidget *card = child(page, QStringLiteral("folderCard_3"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(child(card, QStringLiteral("folderIcon"))->property("glyph").toInt(), int(folderIconFor(QJsonValue())));
    EXPECT_EQ(child<QLabel>(card, QStringLiteral("folderCount"))->text(), QStringLiteral("Диалогов в папке: 0"));
    QLabel *name = child<QLabel>(card, QStringLiteral("folderName"));
    // The format is checked as well as the text: QLabel's text() returns the raw string even when
    // the label would draw it as bold.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Голая</b>\u200f"));
}

TEST_F(ChatFoldersScreenTest, WhileLoadingTheCreateActionIsDisabledAndNoEmptyStateShows)
{
    // Set before the page opens, since opening it sends the request. The page then stays in its
    // loading state for the whole test.
    server.stall(QStringLiteral("/folders"));
    ChatFoldersScreen *page = openPage(false);
    ASSERT_NE(child(page, QStringLiteral("foldersLoading")), nullptr);
    EXPECT_FALSE(page->createAction()->isEnabled());
    EXPECT_TRUE(absent(page, QStringLiteral("foldersEmpty")));
}

TEST_F(ChatFoldersScreenTest, TheSetupDialogTicksTheFoldersChatsAndAnUntickSendsItsItemAsTheDeletesBody)
{
    const qint64 group = TestGroups::of(server).create(me.id, QStringLiteral("Команда"));
    const qint64 folder = folders().create(me.id, QStringLiteral("Работа"), QStringLiteral("work"));
    folders().addItem(me.id, folder, bob.id, 0);
    folders().addItem(me.id, folder, 0, group);
    folders().create(me.id, QStringLiteral("Учёба"), QStringLiteral("school"));
    ChatFoldersScreen *page = openPage();
    // Each card has its own label named "folderCount", so the labels are looked up inside the card
    // and not in the page. The second folder makes that difference matter.
    QWidget *card = child(page, QStringLiteral("folderCard_%1").arg(folder));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(child<QLabel>(card, QStringLiteral("folderCount"))->text(), QStringLiteral("Диалогов в папке: 2"));

    click(child(card, QStringLiteral("setupFolder_%1").arg(folder)));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("folderSetupDialog")) != nullptr; }));
    QWidget *dialog = overlayNamed(QStringLiteral("folderSetupDialog"));
    EXPECT_EQ(child<QLabel>(dialog, QStringLiteral("folderSetupTitle"))->text(), QStringLiteral("Настройка: Работа"));
    auto *bobRow = child<QAbstractButton>(dialog, QStringLiteral("userRow_%1").arg(bob.id));
    auto *carolRow = child<QAbstractButton>(dialog, QStringLiteral("userRow_%1").arg(carol.id));
    auto *groupRow = child<QAbstractButton>(dialog, QStringLiteral("groupRow_%1").arg(group));
    ASSERT_TRUE(bobRow && carolRow && groupRow);
    // Bob and the group were put into the folder, carol was not, so the ticks must come from the
    // folder's items and not from a default.
    EXPECT_TRUE(bobRow->isChecked());
    EXPECT_FALSE(carolRow->isChecked());
    EXPECT_TRUE(groupRow->isChecked());

    server.clearRequests();
    click(bobRow);
    // Checked before waiting for the request: the row changes at once and does not wait for the
    // server's answer.
    EXPECT_FALSE(bobRow->isChecked());
    ASSERT_TRUE(waitUntil([&] { return changesUnder(QStringLiteral("/folders")).size() == 1; }));
    const TestServer::RecordedRequest sent = changesUnder(QStringLiteral("/folders")).at(0);
    // The path names only the folder. Which chat is removed stands in the body, so a DELETE sent
    // without its body would not say what to take out.
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.path, QStringLiteral("/folders/%1/items").arg(folder));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(), item(bob.id, 0));

    // "Готово" reloads: the card counts one chat.
    click(child(dialog, QStringLiteral("folderSetupDone")));
    EXPECT_TRUE(waitUntil([&] {
        QLabel *count = child<QLabel>(page, QStringLiteral("folderCount"), 50);
        // The card is looked up again on each poll, because a reload may replace the cards and the
        // pointer from above could then be stale.
        QWidget *c = page->findChild<QWidget *>(QStringLiteral("folderCard_%1").arg(folder));
        return count && c && c->isVisible()
            && c->findChild<QLabel *>(QStringLiteral("folderCount"))->text() == QStringLiteral("Диалогов в папке: 1");
    }));
}

TEST_F(ChatFoldersScreenTest, WithUsersButNoGroupsTheSetupDialogShowsOnlyThePersonalSection)
{
    folders().create(me.id, QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreen *page = openPage();
    // Opened through the view instead of a click; the view gets the same folder object it loaded.
    page->view().openFolderSetup(page->view().folders().at(0).toObject());
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("folderSetupDialog")) != nullptr; }));
    QWidget *dialog = overlayNamed(QStringLiteral("folderSetupDialog"));
    ASSERT_TRUE(waitForAnimations());
    const QStringList texts = visibleLabelTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("ЛИЧНЫЕ ДИАЛОГИ")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ГРУППЫ И КАНАЛЫ")));
    // Closed another way than "Готово": nothing reloads.
    const int loads = server.requestCount(QStringLiteral("/folders"));
    navigator()->closeOverlay(dialog);
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    // Checking that something does not happen needs care: queued work is run first, so that a
    // reload set off by the closing would have had its chance to show up in the count.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(server.requestCount(QStringLiteral("/folders")), loads);
}

TEST_F(ChatFoldersScreenTest, ADeleteSendsNothingWhenCancelledAndAfterConfirmingReloadsBeforeItsMessage)
{
    const qint64 folder = folders().create(me.id, QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreen *page = openPage();
    // The loads from opening the page are dropped, so that a request sent before the confirmation
    // would stand out.
    server.clearRequests();
    click(child(page, QStringLiteral("deleteFolder_%1").arg(folder)));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("deleteFolderDialog")) != nullptr; }));
    QWidget *confirm = overlayNamed(QStringLiteral("deleteFolderDialog"));
    EXPECT_TRUE(visibleLabelTexts(confirm).contains(QStringLiteral(
        "Вы уверены, что хотите окончательно удалить папку \"Работа\"? Диалоги внутри неё не пострадают.")));
    click(child(confirm, QStringLiteral("cancel")));
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
    // Cancelling may still have work queued. It has to run before the empty list of changes means
    // anything.
    ASSERT_TRUE(waitForPosted());
    EXPECT_TRUE(changesUnder(QStringLiteral("/folders")).isEmpty());

    click(child(page, QStringLiteral("deleteFolder_%1").arg(folder)));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("deleteFolderDialog")) != nullptr; }));
    click(child(overlayNamed(QStringLiteral("deleteFolderDialog")), QStringLiteral("confirm")));
    bool red = true;
    ASSERT_TRUE(snackShows(QStringLiteral("Папка успешно удалена"), &red));
    EXPECT_FALSE(red);
    // By then the page shows the list without it.
    EXPECT_FALSE(page->view().isLoading());
    EXPECT_TRUE(page->view().folders().isEmpty());
    // The server's store is asked as well, because the page alone could have hidden a folder that
    // still exists.
    EXPECT_TRUE(folders().list(me.id).isEmpty());
}

TEST_F(ChatFoldersScreenTest, AFailedLoadShowsTheRedErrorAndAPageClosedMidRequestShowsNothing)
{
    folders().create(me.id, QStringLiteral("Работа"), QStringLiteral("work"));
    ChatFoldersScreen *page = openPage();
    server.answerWithJson(QStringLiteral("/folders"), 500, QJsonObject {}, 1);
    detach(page->view().loadFolders(), QStringLiteral("test: load"));
    bool red = false;
    ASSERT_TRUE(snackShows(QStringLiteral("Ошибка"), &red));
    EXPECT_TRUE(red);
    // A failed load keeps the list from the last good one instead of emptying the page.
    EXPECT_EQ(page->view().folders().size(), 1);

    // Closed while the reload runs (a new window, so the message above is
    // gone): its answer, coming to a page that has gone, shows and touches
    // nothing (the sanitizers watch the touching).
    openWindow();
    page = openPage();
    // A QPointer turns null when its object is destroyed, so the test can wait for the real
    // deletion and not just for the page leaving the screen.
    QPointer<ChatFoldersScreen> watched(page);
    server.hold(QStringLiteral("/folders"));
    detach(page->view().loadFolders(), QStringLiteral("test: load"));
    // The request has to be at the server before the page goes, otherwise there would be no late
    // answer to test.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    navigator()->pushAndRemoveAll(new QWidget, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    // Lifts the hold for later requests, so the one sent below is answered. The request already
    // held stays held until it is released on the next line.
    server.clearControls();
    server.releaseHeld(0);
    // A request after it: its answer comes after the released one's.
    runTask(context->api().get(QStringLiteral("/folders")));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->currentSnackBar(), nullptr);
}

// --- junk from the server ---

TEST_F(ChatFoldersScreenTest, JunkFoldersShowAsPlainTextOnTheBarThePageAndTheSetupDialogWithoutACrash)
{
    // 12 characters repeated 800 times give a name of 9600 characters.
    const QString longName = QStringLiteral("Длинное имя ").repeated(800);
    // Four kinds of damage: an id that is no number; an id as text with a huge name and a numeric
    // icon; items with no id, with both ids, with a bad id and with an id as text; and a folder
    // with no name whose items are not a list.
    QJsonArray junk {
        QJsonObject { { "id", "abc" }, { "name", "без номера" } },
        QJsonObject { { "id", "21" }, { "name", longName }, { "icon", 5 } },
        QJsonObject { { "id", 22 }, { "name", "<b>HTML</b> \u202eRTL \U0001F600" },
            { "items", QJsonArray { item(0, 0), item(bob.id, 3), QJsonObject { { "target_id", "abc" }, { "group_id", 0 } },
                           QJsonObject { { "target_id", QString::number(carol.id) }, { "group_id", 0 } } } } },
        QJsonObject { { "id", 23 }, { "items", "none" } },
    };
    folders().set(me.id, junk);
    openHome();
    QWidget *chip = child(home->chatsPage(), QStringLiteral("folderChip_22"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("<b>HTML</b> \u202eRTL \U0001F600"));
    QWidget *longChip = child(home->chatsPage(), QStringLiteral("folderChip_21"));
    ASSERT_NE(longChip, nullptr);
    // The chip must cut the long name off: at full length it would push the other chips far out of
    // the bar.
    EXPECT_LT(longChip->width(), 400);

    // A list holding a number fails the home's load (its own rule); the
    // folders page lists the folders around it.
    junk.prepend(7);
    folders().set(me.id, junk);
    ChatFoldersScreen *page = openPage();
    // Five entries went in. The bare number and the folder with the id "abc" are dropped, which
    // leaves 21, 22 and 23.
    EXPECT_EQ(page->view().folders().size(), 3);
    QLabel *name = child<QLabel>(child(page, QStringLiteral("folderCard_22")), QStringLiteral("folderName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    click(child(page, QStringLiteral("setupFolder_22")));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("folderSetupDialog")) != nullptr; }));
    QWidget *dialog = overlayNamed(QStringLiteral("folderSetupDialog"));
    // An id as text ticks its chat; so does each id of an item holding both.
    EXPECT_TRUE(child<QAbstractButton>(dialog, QStringLiteral("userRow_%1").arg(carol.id))->isChecked());
    EXPECT_TRUE(child<QAbstractButton>(dialog, QStringLiteral("userRow_%1").arg(bob.id))->isChecked());
    EXPECT_TRUE(screenshot(QStringLiteral("folders_junk.png")));
    navigator()->closeOverlay(dialog);
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
}

// --- pictures ---

TEST_F(ChatFoldersScreenTest, EveryFolderScreenInBothLanguagesBothThemesAndBothSizes)
{
    const qint64 group = TestGroups::of(server).create(bob.id, QStringLiteral("Команда проекта"), { me.id });
    // Gives bob three unread messages in the chat list, so the work folder's chip has a pill to
    // draw.
    server.accounts().find(bob.id)->data.insert(
        QStringLiteral("list_entry"), QJsonObject { { "unread_count", 3 }, { "is_unread", 1 } });
    const qint64 work = folders().create(me.id, QStringLiteral("Работа"), QStringLiteral("work"));
    folders().addItem(me.id, work, bob.id, 0);
    folders().addItem(me.id, work, 0, group);
    folders().create(me.id, QStringLiteral("Учёба"), QStringLiteral("school"));

    // Two languages, two themes and two sizes make eight rounds on one server. Each round has to
    // leave the store as it found it, with two folders, or the counts and pictures of the next one
    // go wrong.
    for (const char *language : { "ru", "en" }) {
        context->locale().setLanguage(QLatin1String(language));
        for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
            applyDefaultTheme(brightness);
            for (const QSize size : { QSize(420, 800), QSize(1280, 720) }) {
                window->resize(size);
                // Puts language, theme and size into the file name, so the rounds do not overwrite
                // each other's pictures: they start with "_ru_" or "_en_" and end with a size such
                // as "420x800.png".
                const QString suffix = QStringLiteral("_%1_%2_%3x%4.png")
                                           .arg(QLatin1String(language))
                                           .arg(shadeName(brightness))
                                           .arg(size.width())
                                           .arg(size.height());
                const auto picture = [&](const char *name) {
                    EXPECT_TRUE(screenshot(QLatin1String(name) + suffix)) << name << qPrintable(suffix);
                };

                openHome();
                // The picture is taken only when the pill shows 3; a moment earlier the bar might
                // still be without its count.
                ASSERT_TRUE(waitUntil([&] {
                    QWidget *chip = child(home->chatsPage(), QStringLiteral("folderChip_%1").arg(work), 50);
                    return chip && chip->property("unread").toLongLong() == 3;
                }));
                picture("folder_bar");

                click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
                ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
                FolderEditorDialogWidget *editor = overlay<FolderEditorDialogWidget>();
                picture("folder_editor_empty");
                type(editor->nameField()->editor(), QStringLiteral("Семья"));
                click(child(editor, QStringLiteral("folderIcon_heart")));
                // The rows are picked before anything is typed into the search, because a filter
                // could hide a row that still has to be clicked.
                for (const QString &row : { QStringLiteral("userRow_%1").arg(bob.id), QStringLiteral("userRow_%1").arg(carol.id),
                         QStringLiteral("groupRow_%1").arg(group) })
                    click(child(editor, row));
                type(editor->searchField(), QStringLiteral("b"));
                picture("folder_editor_picks");
                // Keeps the create request waiting, so the button is still busy when its picture
                // is taken.
                server.hold(QStringLiteral("/folders"), "POST");
                click(editor->createButton());
                ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
                // The busy button's ring turns for ever: the picture is kept
                // as it stands, without waiting for it to hold still.
                screenshot(QStringLiteral("folder_editor_creating") + suffix, 300);
                navigator()->closeOverlay(editor);
                ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
                // The control is cleared before the request is released, so that following
                // requests are not held in turn.
                server.clearControls();
                server.releaseHeld(0);
                // Closing the editor did not withdraw the request: once released, it still adds a
                // third folder. The test waits for it, because removing the last entry too early
                // would delete one of the two seeded folders.
                ASSERT_TRUE(waitUntil([&] { return folders().list(me.id).size() == 3; }));
                folders().remove(me.id, folders().list(me.id).last().toObject().value(QLatin1String("id")).toInteger());

                server.stall(QStringLiteral("/folders"));
                openPage(false);
                picture("folders_page_loading");
                // Has to come before the next page opens, or that page would hang in loading as
                // well.
                server.clearControls();

                // The store is emptied for one picture and then put back from this copy, so the
                // folders keep their ids and the later lookups by `work` still find them.
                const QJsonArray kept = folders().list(me.id);
                folders().set(me.id, QJsonArray {});
                openPage();
                picture("folders_page_empty");
                folders().set(me.id, kept);

                ChatFoldersScreen *page = openPage();
                picture("folders_page");
                click(child(page, QStringLiteral("setupFolder_%1").arg(work)));
                ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("folderSetupDialog")) != nullptr; }));
                picture("folder_setup_dialog");
                navigator()->closeOverlay(overlayNamed(QStringLiteral("folderSetupDialog")));
                ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
                click(child(page, QStringLiteral("deleteFolder_%1").arg(work)));
                ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("deleteFolderDialog")) != nullptr; }));
                picture("folder_delete_confirmation");
                navigator()->closeOverlay(overlayNamed(QStringLiteral("deleteFolderDialog")));
                ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty(); }));
                // A load still running would carry over into the next round, which changes the
                // language, theme or size.
                ASSERT_TRUE(waitUntil([&] { return !page->view().isLoading(); }));
            }
        }
    }
    // Puts the usual theme back, so the last one set in the loops does not stay for whatever runs
    // next.
    applyDefaultTheme();
}

// --- end to end ---

TEST_F(ChatFoldersScreenTest, AFolderMadeThroughTheBarCountsSealedTextsFiltersBothPagesAndIsManagedOnItsPage)
{
    // The order matters: the services come first because the next line uses them, then the key
    // pair is made, then its public half is published as Base64. The raw key is kept to seal B's
    // texts further down.
    installSecurityServices(*context);
    const QByteArray myKey = runTask(e2eeManager(*context).generateAndStoreKeyPair());
    runTask(context->api().setPublicKey(QString::fromLatin1(myKey.toBase64())));
    TestClient boris(server, QStringLiteral("boris"));
    const qint64 group = TestGroups::of(server).create(boris.id(), QStringLiteral("Команда"), { me.id });
    openHome();
    // The home must be connected before B writes, so that the messages can reach it while it is
    // open.
    ASSERT_TRUE(waitUntil([&] { return context->socket().state() == SocketConnectionState::connected; }));

    // A makes "Работа" with B and G, picked through the quick search.
    click(child(home->chatsPage(), QStringLiteral("newFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return overlay<FolderEditorDialogWidget>() != nullptr; }));
    FolderEditorDialogWidget *dialog = overlay<FolderEditorDialogWidget>();
    type(dialog->nameField()->editor(), QStringLiteral("Работа"));
    type(dialog->searchField(), QStringLiteral("boris"));
    click(child(dialog, QStringLiteral("userRow_%1").arg(boris.id())));
    // Emptied by keys, as a user would do it, so the field reports the change in the usual way.
    dialog->searchField()->selectAll();
    QTest::keyClick(dialog->searchField(), Qt::Key_Backspace);
    // Lower case on purpose: the search has to find "Команда" regardless of case. It also hides
    // the row of B, whose pick must survive, as the filter check further down shows.
    type(dialog->searchField(), QStringLiteral("ком"));
    EXPECT_TRUE(absent(dialog, QStringLiteral("userRow_%1").arg(boris.id())));
    click(child(dialog, QStringLiteral("groupRow_%1").arg(group)));
    click(dialog->createButton());
    ASSERT_TRUE(snackShows(QStringLiteral("Папка \"Работа\" успешно создана!")));
    ASSERT_TRUE(waitUntil([&] { return home->view().folders().size() == 1 && !home->view().isLoading(); }));
    // The server chose the id. Chips, cards and buttons carry it in their object names, so the
    // rest of the test depends on it.
    const qint64 folder = home->view().folders().at(0).toObject().value(QLatin1String("id")).toInteger();

    // B sends A two sealed texts: the chip counts them.
    for (const char *text : { "привет", "ты здесь?" }) {
        SendMessageRequest message;
        // Sealed with A's public key, so what is sent is not the readable text. The chip has to
        // count the messages all the same.
        message.text = runTask(boris.e2ee().encryptForPeer(QString::fromUtf8(text), myKey));
        message.receiverId = me.id;
        runTask(boris.api().sendMessage(message));
    }
    const QString chipName = QStringLiteral("folderChip_%1").arg(folder);
    ASSERT_TRUE(waitUntil([&] {
        QWidget *chip = child(home->chatsPage(), chipName, 50);
        return chip && chip->property("unread").toLongLong() == 2;
    }));

    // The chip filters both pages.
    click(child(home->chatsPage(), chipName));
    ASSERT_TRUE(waitUntil([&] { return home->view().selectedFolderId() == folder; }));
    QList<qint64> users;
    // Selecting the folder must leave just B: bob and carol also have accounts on this server but
    // are not in it.
    for (const QJsonValue &entry : home->view().visibleUsers())
        users << entry.toObject().value(QLatin1String("id")).toInteger();
    EXPECT_EQ(users, QList<qint64> { boris.id() });
    ASSERT_EQ(home->view().visibleGroups().size(), 1);
    EXPECT_EQ(home->view().visibleGroups().at(0).toObject().value(QLatin1String("id")).toInteger(), group);

    // Opening B's chat clears the pill.
    const ChatListModel &chats = home->chatsModel();
    QListView *list = home->chatsPage()->list();
    // The row is found by the chat's id and not assumed to be the first. If the index is invalid,
    // visualRect gives an invalid rectangle and the next check stops the test before a click goes
    // astray.
    const QRect rect = list->visualRect(list->model()->index(chats.rowOfId(boris.id()), 0));
    ASSERT_TRUE(rect.isValid());
    // Rows are painted by the view and are no widgets, so the click goes to the viewport at a
    // point. It lands about a quarter of the way across: in a row 400 wide, near 200 - 100 = 100.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() != home; }));
    // Read while the chat still covers the home: the pill has to clear when the chat opens, not
    // only on the way back.
    EXPECT_TRUE(waitUntil([&] {
        QWidget *chip = home->chatsPage()->findChild<QWidget *>(chipName);
        return chip && chip->property("unread").toLongLong() == 0;
    }));
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == home && !home->view().isLoading(); }));

    // On the folders page A unticks B and deletes the folder.
    click(child(home->chatsPage(), QStringLiteral("manageFoldersButton")));
    // Checks the type of the top page, which makes the unchecked cast on the next line valid.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatFoldersScreen *>(navigator()->top()) != nullptr; }));
    auto *page = static_cast<ChatFoldersScreen *>(navigator()->top());
    click(child(page, QStringLiteral("setupFolder_%1").arg(folder)));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("folderSetupDialog")) != nullptr; }));
    QWidget *setup = overlayNamed(QStringLiteral("folderSetupDialog"));
    server.clearRequests();
    click(child(setup, QStringLiteral("userRow_%1").arg(boris.id())));
    ASSERT_TRUE(waitUntil([&] { return changesUnder(QStringLiteral("/folders")).size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(changesUnder(QStringLiteral("/folders")).at(0).body).object(),
        item(boris.id(), 0));
    click(child(setup, QStringLiteral("folderSetupDone")));
    // Both conditions are needed: the dialog must be out of the way and the reload over before the
    // delete button is looked up among the cards.
    ASSERT_TRUE(waitUntil([&] { return navigator()->overlays().isEmpty() && !page->view().isLoading(); }));
    click(child(page, QStringLiteral("deleteFolder_%1").arg(folder)));
    ASSERT_TRUE(waitUntil([&] { return overlayNamed(QStringLiteral("deleteFolderDialog")) != nullptr; }));
    click(child(overlayNamed(QStringLiteral("deleteFolderDialog")), QStringLiteral("confirm")));
    ASSERT_TRUE(snackShows(QStringLiteral("Папка успешно удалена")));
    click(child(page, QStringLiteral("backButton")));
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == home; }));
    // Coming back makes the home load again. Its list has to end up empty, and with it the chip
    // that was used throughout must be gone.
    EXPECT_TRUE(waitUntil([&] { return home->view().folders().isEmpty() && !home->view().isLoading(); }));
    EXPECT_TRUE(absent(home->chatsPage(), chipName));
}

} // namespace
