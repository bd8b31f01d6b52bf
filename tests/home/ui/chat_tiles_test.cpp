// The home's painted rows on screen: hover and the pin button, taps and long
// presses, avatars through the image cache, and pictures of both lists.
#include "core/app/locale_provider.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/ui/chat_tile_painter.h"
#include "home/ui/group_chat_tile.h"
#include "home/ui/hover_chat_tile.h"
#include "home/ui/tile_press_tracker.h"
#include "home/users_list_screen_view.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/fake_clock.h"
#include "support/temp_home.h"
#include "support/test_client.h"

#include <QHBoxLayout>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts a real window in front of a test server, with alice as the client whose home is shown.
// Tests first seed accounts, messages, groups and preferences, then call openChats(), which does
// the one load of the home, and openGroups() after it if they need the second list. Anything
// seeded later would miss that load.
class ChatTilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        // Presses are held on the fake clock.
        auto fake = std::make_unique<FakeClock>();
        // Ownership of the clock moves into the client on the next line, so the raw pointer is
        // taken first. It stays usable until TearDown resets alice.
        clock = fake.get();
        alice = std::make_unique<TestClient>(server, QStringLiteral("alice"), false, std::move(fake));
        alice->context->tempFolder().clear();
        applyDefaultTheme();
        window = std::make_unique<MainWindow>();
        window->resize(420, 800);
        window->show();
        // Later steps grab pixels and send mouse events to child widgets, so the window has to be
        // on screen before a test body starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = new QWidget;
        new QHBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        window->navigator()->push(page, PageTransition::none());
    }

    // Tears down from the widgets inwards. The lists own their models and tiles, which were built
    // on the view and on alice's context, so the window goes first, then the view, then the
    // client.
    void TearDown() override
    {
        window.reset();
        // No event loop runs between these steps, so objects waiting on deleteLater() are
        // destroyed here. Otherwise they could outlive the view and context they refer to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.reset();
        alice.reset();
    }

    // Creates an account and returns its id. A non-empty listEntry is stored in the account's data
    // under "list_entry"; tests use it for fields such as avatar_url or unread_count.
    qint64 user(const QString &name, const QJsonObject &listEntry = {})
    {
        const qint64 id = server.createUser(name).id;
        if (!listEntry.isEmpty())
            server.accounts().find(id)->data.insert(QStringLiteral("list_entry"), listEntry);
        return id;
    }

    // Adds an unread message. With no group it is addressed to alice and group_id is null; with a
    // group, receiver_id is null instead, so exactly one of the two is set. The sender must
    // already exist, because its account is dereferenced for the name.
    void message(qint64 from, const QString &text, std::optional<qint64> group = std::nullopt)
    {
        TestMessages::of(server).add(QJsonObject { { QStringLiteral("sender_id"), from },
            { QStringLiteral("receiver_id"), group ? QJsonValue(QJsonValue::Null) : QJsonValue(alice->id()) },
            { QStringLiteral("group_id"), group ? QJsonValue(*group) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("sender_name"), server.accounts().find(from)->username },
            { QStringLiteral("text"), text }, { QStringLiteral("is_read"), 0 } });
    }

    // Alice's home after its first load.
    void load()
    {
        view = std::make_unique<UsersListScreenView>(
            *alice->context, alice->id(), QStringLiteral("alice"), std::nullopt);
        QSignalSpy ended(view.get(), &UsersListScreenView::loadEnded);
        view->init();
        // wait() counts signals that arrive while it runs, so loadEnded is expected from the event
        // loop after init() has returned. Ten seconds is the upper limit, not a fixed delay.
        ASSERT_TRUE(ended.wait(10000));
    }

    // Adds a list to the page's horizontal layout, so a second list lands beside the first and
    // takes part of its width. The page is the parent and deletes it.
    QListView *newList()
    {
        auto *list = new QListView(page);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->layout()->addWidget(list);
        return list;
    }

    void openChats()
    {
        load();
        chatsList = newList();
        chats = new ChatListModel(
            *view, alice->context->locale().translate(QStringLiteral("favorite")), chatsList);
        chatsList->setModel(chats);
        // A view doesn't take ownership of its model or delegate, so both get the list as their
        // parent and go away with it.
        chatTile = new HoverChatTile(*alice->context, *chatsList, chatsList);
        chatsList->setItemDelegate(chatTile);
        // The tile merely announces that its pin button was pressed; this connection makes the
        // view change the pin. With the view as context object, the connection ends when the view
        // is destroyed.
        QObject::connect(chatTile, &HoverChatTile::togglePinRequested, view.get(),
            [this](const QJsonObject &entry) { view->togglePinned(entry); });
        settle(chatsList);
    }

    // Needs openChats() to have run, since it uses the loaded view and lays out chatsList again.
    void openGroups()
    {
        groupsList = newList();
        groups = new GroupListModel(
            *view, alice->context->locale().translate(QStringLiteral("group_chat")), groupsList);
        groupsList->setModel(groups);
        groupTile = new GroupChatTile(*alice->context, *groupsList, groupsList);
        groupsList->setItemDelegate(groupTile);
        settle(groupsList);
        // The new list has narrowed the chats list, so its rows must be laid out again before a
        // test takes positions from them.
        settle(chatsList);
    }

    // Shown and laid out at the width the rows are painted at.
    static void settle(QListView *list)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        QCoreApplication::processEvents();
        // Item views may put off their layout; this forces it now, so visualRect() answers for the
        // current size.
        list->doItemsLayout();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // An empty model has no first row whose width could match, so it passes at once
            // instead of running into the timeout.
            return list->model()->rowCount() == 0
                || list->visualRect(list->model()->index(0, 0)).width() == list->viewport()->width();
        }));
    }

    // The point is in viewport coordinates, which is why mouse events and pixel reads go to
    // list->viewport() and not to the list itself.
    QPoint centreOf(QListView *list, int row) const
    {
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    // A click on a row taps it once; a press held on it asks for its menu
    // and is no tap. `taps` and `menus` spy on the list's tile.
    void tapThenHold(QListView *list, int row, qint64 id, QSignalSpy &taps, QSignalSpy &menus)
    {
        // Reads the id from the first recorded signal, whose first argument is the row's index. A
        // plain QModelIndex doesn't follow model changes, so this must be called before rows move.
        const auto idOf = [](const QSignalSpy &spy) {
            return spy.at(0).at(0).value<QModelIndex>().data(TileListModel::IdRole).toLongLong();
        };
        // The fake clock doesn't advance between this press and release, so the click can't turn
        // into a long press however slow the machine is.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, row));
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(idOf(taps), id);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(list, row));
        // Checks the limit exactly: one millisecond short of kLongPressMs gives no menu, and the
        // next millisecond gives one while the button is still down.
        clock->advance(TilePressTracker::kLongPressMs - 1);
        EXPECT_EQ(menus.size(), 0) << "held too briefly";
        clock->advance(1);
        ASSERT_EQ(menus.size(), 1);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(list, row));
        EXPECT_EQ(idOf(menus), id);
        EXPECT_EQ(taps.size(), 1) << "a long press is no tap";
    }

    // The avatar's box in the row (the picture's lower right is its colour,
    // its upper left white).
    QRect avatarOf(QListView *list, int row) const
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // QRect::center() rounds down for even heights, hence the + 1. For a row 72 high starting
        // at 0, the centre is 35, so the box starts at 35 + 1 - 24 = 12 and leaves 12 pixels above
        // and below.
        return { rect.left() + 12, rect.center().y() + 1 - 24, 48, 48 };
    }

    // Renders the widget afresh and reads one pixel. The point is in logical coordinates and the
    // image in device pixels, so at a ratio of 2 the point (100, 50) is read at (200, 100).
    static QColor pixel(QWidget *widget, QPoint at)
    {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(at * image.devicePixelRatio());
    }

    // Compares channel by channel and ignores alpha. The limit is inclusive: with 24, a red of 200
    // matches 224 but not 225.
    static bool near(const QColor &a, const QColor &b, int tolerance = 24)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    TestServer server;
    FakeClock *clock = nullptr;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<UsersListScreenView> view;
    // The pointers from here on are not owned by the fixture. The lists, models and tiles stay
    // null until openChats() or openGroups() sets them, and are invalid once TearDown has reset
    // the window.
    QWidget *page = nullptr;
    QListView *chatsList = nullptr;
    QListView *groupsList = nullptr;
    ChatListModel *chats = nullptr;
    GroupListModel *groups = nullptr;
    HoverChatTile *chatTile = nullptr;
    GroupChatTile *groupTile = nullptr;
};

TEST_F(ChatTilesTest, HoveringARowShowsItsPinButtonAndPressingItPinsTheChatWithoutOpeningIt)
{
    user(QStringLiteral("bob"));
    const qint64 carol = user(QStringLiteral("carol"));
    openChats();
    // Without animations, the pixels read right after a mouse move show the finished hover state
    // and not a step on the way to it.
    chatTile->setAnimationsEnabled(false);
    QSignalSpy taps(chatTile, &HoverChatTile::tapped);
    const int last = chats->rowOfId(carol);
    // Row 0 is alice's own saved messages, followed by bob and carol. Carol starts last so that
    // pinning visibly moves her.
    ASSERT_EQ(last, 2);
    const QModelIndex index = chats->index(last);
    EXPECT_TRUE(chatTile->pinButtonRect(index).isEmpty());
    // Rows follow the list's width.
    window->resize(360, 700);
    // Both conditions are needed. The old layout already has rows as wide as the viewport, so the
    // second alone would pass before the resize reached the list.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return chatsList->viewport()->width() < 400
            && chatsList->visualRect(index).width() == chatsList->viewport()->width();
    }));
    const QRect rowRect = chatsList->visualRect(index);
    // Worked out from the constants because pinButtonRect() is empty until the row is hovered. It
    // also checks that rectangle independently further down.
    const QPoint buttonCentre(
        rowRect.right() - HoverChatTile::kPinButtonRightGap - HoverChatTile::kPinButtonSize / 2,
        rowRect.center().y());
    const QColor before = pixel(chatsList->viewport(), buttonCentre);

    QTest::mouseMove(chatsList->viewport(), chatsList->visualRect(index).center());
    EXPECT_EQ(chatTile->hoveredId(), carol);
    EXPECT_TRUE(chatTile->hoverState(carol).isHovered);
    const QRect button = chatTile->pinButtonRect(index);
    ASSERT_TRUE(button.contains(buttonCentre));
    EXPECT_NE(pixel(chatsList->viewport(), buttonCentre), before) << "the button is painted";

    QTest::mouseClick(chatsList->viewport(), Qt::LeftButton, {}, button.center());
    // The third id is compared with itself, so this checks that there are three rows and that
    // carol now follows saved messages, whoever comes last.
    EXPECT_EQ(chats->ids(), (QList<qint64> { alice->id(), carol, chats->ids().at(2) }));
    EXPECT_TRUE(chats->values(1).marks.pinned);
    // The pin must also reach the preferences, where ids are kept as text.
    EXPECT_EQ(alice->context->preferences().getStringList(QStringLiteral("pinned_chats")),
        std::optional<QStringList>(QStringList { QString::number(carol) }));
    EXPECT_EQ(taps.size(), 0);

    // A selected row keeps its selection tint while hovered.
    const auto blank = [&](int row) {
        // Four pixels in from the left edge is clear of the avatar, which starts at 12, so the
        // sample shows the row's background.
        return QPoint(chatsList->visualRect(chats->index(row)).left() + 4, centreOf(chatsList, row).y());
    };
    chats->setSelectedId(carol);
    QTest::mouseMove(chatsList->viewport(), centreOf(chatsList, 1));
    ASSERT_EQ(chatTile->hoveredId(), carol);
    // Carol's row is sampled while selected and hovered, then again with the mouse on row 2. Equal
    // colours show that hover doesn't replace the tint, and row 0, neither selected nor hovered,
    // shows that there is a tint at all.
    const QColor selectedHovered = pixel(chatsList->viewport(), blank(1));
    QTest::mouseMove(chatsList->viewport(), centreOf(chatsList, 2));
    ASSERT_NE(chatTile->hoveredId(), carol);
    EXPECT_EQ(pixel(chatsList->viewport(), blank(1)), selectedHovered);
    EXPECT_NE(selectedHovered, pixel(chatsList->viewport(), blank(0)));

    // Leaving the list leaves no row hovered.
    QTest::mouseMove(window.get(), QPoint(2, 2));
    // The leave event is sent by hand, so the check doesn't depend on the platform producing one
    // for a simulated mouse move.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chatsList->viewport(), &leave);
    EXPECT_FALSE(chatTile->hoveredId().has_value());
    EXPECT_TRUE(chatTile->pinButtonRect(chats->index(1)).isEmpty());
}

TEST_F(ChatTilesTest, ATapOpensARowAndAHeldPressAsksForItsMenuExceptOnSavedMessages)
{
    const qint64 bob = user(QStringLiteral("bob"));
    const qint64 team = TestGroups::of(server).create(bob, QStringLiteral("Team"), { alice->id() });
    openChats();
    openGroups();
    QSignalSpy taps(chatTile, &HoverChatTile::tapped);
    QSignalSpy menus(chatTile, &HoverChatTile::menuRequested);

    // A failed ASSERT inside a helper returns from the helper alone. This wrapper ends the test
    // too, so later counts aren't checked against a broken state.
    ASSERT_NO_FATAL_FAILURE(tapThenHold(chatsList, 1, bob, taps, menus));

    // Saved messages has no menu: a held press is nothing, not even a tap.
    QTest::mousePress(chatsList->viewport(), Qt::LeftButton, {}, centreOf(chatsList, 0));
    clock->advance(TilePressTracker::kLongPressMs + 200);
    QTest::mouseRelease(chatsList->viewport(), Qt::LeftButton, {}, centreOf(chatsList, 0));
    // The one menu counted here is still the one from bob's row.
    EXPECT_EQ(menus.size(), 1);

    // The group tile gets its own spies because tapThenHold() expects exact counts and so must
    // start from empty ones.
    QSignalSpy groupTaps(groupTile, &GroupChatTile::tapped);
    QSignalSpy groupMenus(groupTile, &GroupChatTile::menuRequested);
    ASSERT_NO_FATAL_FAILURE(tapThenHold(groupsList, 0, team, groupTaps, groupMenus));
}

TEST_F(ChatTilesTest, AvatarsComeOnceThroughTheImageCacheAtDisplaySizeAndFailuresShowTheLetter)
{
    const QString photo = server.origin().toString() + QStringLiteral("/media/photo.jpg");
    const QString broken = server.origin().toString() + QStringLiteral("/media/broken.png");
    const qint64 dave = user(QStringLiteral("dave"), { { QStringLiteral("avatar_url"), photo } });
    const qint64 erin = user(QStringLiteral("erin"), { { QStringLiteral("avatar_url"), broken } });
    openChats();
    chatTile->setAnimationsEnabled(false);
    NetworkImageCache &images = alice->context->imageCache();
    // The cache is asked by size in device pixels: at a ratio of 2 the 48 by 48 avatar is looked
    // up as 96 by 96.
    const QSize display = QSize(48, 48) * chatsList->devicePixelRatioF();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !images.peek(photo, display).isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.hasFailed(broken); }, 5000));
    // The cached picture must have been scaled to fit the avatar, not kept at a larger original
    // size.
    EXPECT_LE(images.peek(photo, display).width(), display.width());

    const QColor picture
        = pixel(chatsList->viewport(), avatarOf(chatsList, chats->rowOfId(dave)).center() + QPoint(10, 10));
    EXPECT_TRUE(near(picture, QColor(200, 60, 40))) << picture.name().toStdString();
    // The failed one is the letter avatar: its gradient, not the ring's surface.
    const QColor letter
        = pixel(chatsList->viewport(), avatarOf(chatsList, chats->rowOfId(erin)).center() + QPoint(-16, 0));
    EXPECT_FALSE(near(letter, AppTheme::current().scheme().surface, 8)) << letter.name().toStdString();

    // Painting again asks nothing more of the server.
    chatsList->viewport()->repaint();
    chatsList->viewport()->repaint();
    // The count covers the first load, the grabs made by pixel() and both repaints, which paint
    // immediately.
    EXPECT_EQ(server.requestCount(QStringLiteral("/media/photo.jpg")), 1);
}

// Saves pictures for a person to look at and compares them with no reference. The seeded rows
// differ on purpose: online, bot, large unread count, photo, pinned, muted, draft, channel, and a
// group without messages.
TEST_F(ChatTilesTest, PicturesOfTheChatsAndGroupsListsInBothThemesAndLanguages)
{
    const qint64 bob = user(QStringLiteral("Bob Marley"), { { QStringLiteral("is_online"), true } });
    const qint64 news = user(QStringLiteral("velmora_news"));
    const qint64 bot = user(QStringLiteral("Helper"), { { QStringLiteral("is_bot"), 1 } });
    const qint64 carol = user(QStringLiteral("Carol"),
        { { QStringLiteral("unread_count"), 1234 }, { QStringLiteral("public_key"), QStringLiteral("k") } });
    const qint64 dave = user(QStringLiteral("Dave"),
        { { QStringLiteral("avatar_url"),
            server.origin().toString() + QStringLiteral("/media/photo.jpg") } });
    const qint64 erin = user(QStringLiteral("Erin"));
    message(bob, QStringLiteral("See you tomorrow at the station"));
    message(bot, QStringLiteral("Type /help to see what I can do"));
    message(dave, QStringLiteral("E2E:c2VhbGVkIHRleHQ="));
    message(erin, QStringLiteral("Here is the draft of the plan"));
    message(news, QStringLiteral("Velmora 2.0 is out"));

    TestGroups &groupsOnServer = TestGroups::of(server);
    const qint64 team = groupsOnServer.create(bob, QStringLiteral("Design team"), { alice->id(), dave });
    const qint64 channel = groupsOnServer.create(bob, QStringLiteral("Announcements"), { alice->id() });
    groupsOnServer.setChannel(channel, true);
    const qint64 quiet = groupsOnServer.create(dave, QStringLiteral("Book club"), { alice->id() });
    message(bob, QStringLiteral("The mock-ups are ready"), team);
    message(dave, QStringLiteral("GRP_E2E:abc"), team);
    message(bob, QStringLiteral("Release notes for this week"), channel);

    // Preferences are written before openChats(), so the first load already finds the pin, the
    // mutes and the draft.
    Preferences &prefs = alice->context->preferences();
    prefs.setStringList(QStringLiteral("pinned_chats"), { QString::number(carol) });
    // Chats and groups share one list of muted entries, told apart by the prefix before the id.
    prefs.setStringList(QStringLiteral("muted_chats_list_v1"),
        { QStringLiteral("user_") + QString::number(bot),
            QStringLiteral("group_") + QString::number(quiet) });
    // The key holds alice's id and then the other user's: for ids 1 and 7 it is
    // draft_local_1_7_0_0. The value is JSON with the draft under "text".
    prefs.setString(QStringLiteral("draft_local_%1_%2_0_0").arg(alice->id()).arg(erin),
        QStringLiteral(R"({"text":"I'll send it tonight"})"));

    // Twice the fixture's usual width, since the two lists share the page side by side.
    window->resize(840, 640);
    openChats();
    openGroups();
    chats->setSelectedId(bob);
    groups->setSelectedId(channel);
    NetworkImageCache &images = alice->context->imageCache();
    // Waits for dave's photo so that the saved pictures show it and not a row still loading.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !images
                        .peek(server.origin().toString() + QStringLiteral("/media/photo.jpg"),
                            QSize(48, 48) * chatsList->devicePixelRatioF())
                        .isNull();
        },
        5000));
    ASSERT_EQ(chats->values(1).id, carol) << "pinned under saved messages";
    EXPECT_EQ(groups->rowCount(), 3);

    // English has to come last, because the check after the loops expects the English name of
    // saved messages.
    for (const QString &language : { QStringLiteral("ru"), QStringLiteral("en") }) {
        alice->context->locale().setLanguage(language);
        // The models were given these texts when they were built, so a change of language has to
        // hand them the new ones.
        chats->setFavoriteName(alice->context->locale().translate(QStringLiteral("favorite")));
        groups->setGroupChatText(alice->context->locale().translate(QStringLiteral("group_chat")));
        for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
            applyDefaultTheme(brightness);
            for (QListView *list : { chatsList, groupsList }) {
                QPalette palette = list->palette();
                // The lists' background comes from their palette, which is set again for each
                // theme so that the rows are painted over the matching page colour.
                palette.setColor(QPalette::Base, AppTheme::current().pageBackground());
                list->setPalette(palette);
            }
            chatTile->setAnimationsEnabled(false);
            groupTile->setAnimationsEnabled(false);
            QCoreApplication::processEvents();
            // Language and shade are both in the name, so the four passes write four separate
            // files.
            const QString name = QStringLiteral("home_tiles_%1_%2.png").arg(language, shadeName(brightness));
            EXPECT_TRUE(page->grab().save(testOutputDir() + u'/' + name));
        }
    }
    EXPECT_EQ(chats->values(0).name, QStringLiteral("Saved Messages"));
}

} // namespace
