// The chat screen's header against the local test server, with real clicks
// and keys: its layout at three window widths, the way back from a pushed
// chat (its arrow, the back keys and the mouse's back button), saved
// messages, the news avatar, search mode, a muted chat, the key dialog, the
// assistant dialog, the call sheet and the chat menu's actions.
#include "conversation/chat_provider.h"
#include "conversation/chat_tabs_provider.h"
#include "conversation/conversation_routes.h"
#include "conversation/message_list_model.h"
#include "conversation/ui/call_stand_in_screen.h"
#include "conversation/ui/chat_header.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_fixture.h"
#include "conversation/ui/chat_tab_strip.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/conversation_screens.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_rows.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/page_transition.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/marquee_text.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "platform/preferences.h"
#include "richtext/rich_text_controller.h"
#include "security/ui/fingerprint_art.h"
#include "security/ui/key_compare_dialog.h"
#include "server/test_chat_state.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/log_capture.h"
#include "support/route_probe.h"
#include "support/test_client.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

namespace {

// Checks the static matcher alone, without server or window. The title is compared whole after the
// blanks at its ends are cut and its case is ignored: "  VELMORA NEWS\t" matches, while "velmora
// news" fails because a doubled blank inside is kept. "news" without its sign and "@news_bot" fail
// too, so neither a part nor a prefix is enough.
TEST(ChatHeaderValues, TheNewsAccountIsEitherNameInAnyCaseWithBlanksAround)
{
    struct Case
    {
        const char *title;
        bool news;
    };
    const Case cases[] = {
        { "velmora news", true },
        { "Velmora News", true },
        { "  VELMORA NEWS\t", true },
        { "@news", true },
        { " @NeWs ", true },
        { "velmora  news", false },
        { "velmora news!", false },
        { "news", false },
        { "@news_bot", false },
        { "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ChatHeader::isNewsAccount(QString::fromUtf8(c.title)), c.news);
    }
}

// Adds to ChatScreenFixture the tools for driving the header: clicking its parts by object name,
// opening and reading the chat menu, and taking snack bars one by one. The header may rebuild its
// bar on a new width, theme or state, so tests look a part up again after such a change instead of
// holding its pointer.
class ChatHeaderTest : public ChatScreenFixture
{
protected:
    // The base set-up has to come first: the lines below use its client, alice, and its window.
    // The routes are registered before a test opens a chat, because the title and call clicks go
    // through them.
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        ScreenRegistry &screens = alice->context->screens();
        registerConversationScreens(screens);
        // The profile and group pages belong to higher layers: here they
        // only keep what they were opened with.
        probeRoute<UserProfileRoute>(screens, opened);
        probeRoute<GroupSettingsRoute>(screens, opened);
        // The middle width, where the bar has the back arrow, a search button and separate voice
        // and video buttons. Tests that need the narrow or the wide bar resize before or after
        // opening their chat.
        resizeWindow(700);
    }

    void resizeWindow(int width)
    {
        window->resize(width, 800);
        // The window system may apply a resize later, so the new width is awaited; the pending
        // events are then run so that the header has reacted before the test looks at it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == width; }, 2000));
        QCoreApplication::processEvents();
    }

    // Types each character as a key press and release with its text, so that
    // letters outside ASCII arrive as a keyboard's would.
    static void type(QWidget *field, const QString &text)
    {
        // A QChar is one UTF-16 unit, and each Latin or Cyrillic letter used here fits in one, so
        // each gives one press and release. The events go straight to the field, whichever widget
        // has the focus.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Runs the event loop between tries and gives up after five seconds with false, so the caller
    // has to check the result. Use it for anything that arrives by network, timer or animation.
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    // A stand-in for the home, the page a chat is pushed over.
    QWidget *pushHome()
    {
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        navigator()->push(home, PageTransition::none());
        return home;
    }

    // A key as the keyboard sends it: to the window, which hands it to the
    // open popup or else to the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // The mouse's back button over the middle of the widget, as the window
    // gets it: to the open popup, else to whatever lies under the pointer.
    void clickBackButtonOver(QWidget *widget)
    {
        // The event is sent to the native window, so the point must be in the window's
        // coordinates; mapTo also requires that the widget lies inside that window.
        const QPoint at = widget->mapTo(window.get(), widget->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::BackButton, {}, at);
    }

    // The header's part of that name; a rebuilt bar's old parts linger hidden
    // until their deferred deletion, so a shown one goes first.
    template <typename T = QWidget> static T *part(ChatScreen *screen, const char *name)
    {
        // The search goes through all levels below the header, so a part is found however deeply
        // the current layout nests it.
        const QList<T *> found = screen->header().findChildren<T *>(QString::fromLatin1(name));
        for (T *widget : found) {
            if (widget->isVisible())
                return widget;
        }
        // With no visible match the first hidden one is returned, and null only when the header
        // holds none at all. A test for null is therefore stricter than a false from shows(),
        // which accepts a hidden part too.
        return found.isEmpty() ? nullptr : found.first();
    }

    static bool shows(ChatScreen *screen, const char *name)
    {
        // False both for a part that was not built and for one that is hidden, itself or through a
        // parent.
        QWidget *widget = part(screen, name);
        return widget && widget->isVisible();
    }

    // Opens the chat menu with a click and gives its entries' values in order.
    static QStringList menuValues(ChatScreen *screen)
    {
        // The menu stays open on return, because menuLabel() can read an entry only while the
        // popup exists. The caller ends the look with closeMenu() before it opens the menu again.
        QTest::mouseClick(part(screen, "chatMenuButton"), Qt::LeftButton);
        QWidget *menu = screen->header().menuPopup();
        // The marker stands in for the list, so that a menu that did not open shows up by name in
        // the failed comparison.
        if (!menu || !menu->isVisible())
            return { QStringLiteral("(no menu)") };
        QStringList values;
        // Only direct children are entries; their labels and icons lie deeper. Cutting the five
        // characters of "menu_" turns the row name "menu_search" into the value "search".
        for (QWidget *row : menu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            values.append(row->objectName().mid(5));
        return values;
    }

    static QString menuLabel(ChatScreen *screen, const QString &value)
    {
        // Gives an empty text both when no menu is open and when it has no such entry, so a
        // comparison with the expected label fails in either case.
        QWidget *menu = screen->header().menuPopup();
        QWidget *row = menu ? menu->findChild<QWidget *>(QStringLiteral("menu_") + value) : nullptr;
        return row ? row->accessibleName() : QString();
    }

    static void closeMenu(ChatScreen *screen)
    {
        if (QWidget *menu = screen->header().menuPopup())
            menu->hide();
    }

    // Picks an entry of the chat menu with real clicks.
    static void choose(ChatScreen *screen, const QString &value)
    {
        // The click opens the menu, so it must be closed beforehand. On return the popup is gone,
        // but the action it started may still be waiting for the server; callers wait for its
        // snack or its effect.
        QTest::mouseClick(part(screen, "chatMenuButton"), Qt::LeftButton);
        QWidget *menu = screen->header().menuPopup();
        ASSERT_NE(menu, nullptr);
        QWidget *row = menu->findChild<QWidget *>(QStringLiteral("menu_") + value);
        ASSERT_NE(row, nullptr) << value.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !screen->header().menuPopup(); }));
    }

    // Keeps the default values, an empty text and an invalid colour, when no snack bar came in
    // time.
    struct Snack
    {
        QString text;
        QColor background;
    };

    // The next snack's text and colour; it is then ended, so that the one
    // queued behind it shows at once.
    Snack takeSnack()
    {
        if (!waitFor([this] { return navigator()->currentSnackBar() != nullptr; }))
            return {};
        QWidget *snack = navigator()->currentSnackBar();
        // The text is copied out now, since the widget may be gone once its life is ended below.
        Snack taken { snack->accessibleName(), {} };
        // The snack's fading and its stay are driven by one animation, which the test moves by
        // hand instead of waiting for it. Without one only the text is reported and the colour
        // stays invalid.
        auto *life = snack->findChild<QVariantAnimation *>();
        if (!life)
            return taken;
        // Halfway through its life it is fully faded in: the box's colour
        // inside its rounded corner, left of the text.
        life->setCurrentTime(life->duration() / 2);
        const QImage picture = snack->grab().toImage();
        taken.background = picture.pixelColor(14, picture.height() / 2);
        // Setting the time to the full duration finishes the animation, and with it the snack.
        life->setCurrentTime(life->duration());
        // Only the pointer is compared, never followed, so it does not matter that the old snack
        // may be deleted meanwhile. The wait ends when the next snack shows or when none is left.
        waitFor([&] { return navigator()->currentSnackBar() != snack; });
        return taken;
    }

    // Filled by the two probe routes in the order of opening and not emptied within a test, so a
    // second page is found at index 1. Empty means that neither a profile nor a group page was
    // opened.
    QList<OpenedScreen> opened;
};

TEST_F(ChatHeaderTest, TheBarFollowsTheWindowWidth)
{
    // One row per layout. At 500 px one call button stands for both kinds of call and search moves
    // into the menu; at 700 px the buttons stand apart; at 900 px the list toggle takes the
    // arrow's place. That last swap holds because no home page was pushed below this chat.
    struct Case
    {
        int width;
        bool back, toggle, searchButton, voiceAndVideo, callButton, searchInMenu;
    };
    const Case cases[] = {
        { 500, true, false, false, false, true, true },
        { 700, true, false, true, true, false, false },
        { 900, false, true, true, true, false, false },
    };
    ChatScreen *screen = openWithBob();
    // The home's tab holder, as a desktop opener hands it over.
    ChatTabsProvider holder;
    // The tab is opened before the screen gets the holder, so the strip has bob's tab from the
    // start. The holder is a local of this test, which is why the screen is given null again at
    // the end, before the holder goes out of scope.
    holder.open({ .peerId = bob->id(), .title = QStringLiteral("bob") });
    screen->setTabHolder(&holder);
    QWidget *strip = screen->tabStrip();
    ASSERT_NE(strip, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        resizeWindow(c.width);
        EXPECT_EQ(shows(screen, "chatBack"), c.back);
        EXPECT_EQ(shows(screen, "chatListToggle"), c.toggle);
        EXPECT_EQ(shows(screen, "searchButton"), c.searchButton);
        EXPECT_EQ(shows(screen, "voiceCall"), c.voiceAndVideo);
        EXPECT_EQ(shows(screen, "videoCall"), c.voiceAndVideo);
        EXPECT_EQ(shows(screen, "callButton"), c.callButton);
        if (c.callButton)
            EXPECT_EQ(part(screen, "callButton")->toolTip(), QStringLiteral("Позвонить"));
        if (c.searchButton)
            EXPECT_EQ(part(screen, "searchButton")->toolTip(), QStringLiteral("Поиск в чате"));
        // The tab strip under the bar on a desktop-wide window, else a hairline.
        EXPECT_EQ(strip->isVisible(), c.toggle);
        if (c.toggle) {
            EXPECT_EQ(strip->height(), ChatHeader::kTabStripHeight);
            // The strip's top, in the screen's coordinates, equals the height of the glass bar: it
            // starts right where the bar ends, with neither a gap nor an overlap.
            EXPECT_EQ(strip->mapTo(screen, QPoint()).y(), part(screen, "chatHeaderGlass")->height());
        }
        // The strip and the hairline exclude each other, so each width shows exactly one of them
        // below the bar.
        EXPECT_EQ(shows(screen, "chatHeaderDivider"), !c.toggle);
        const QStringList values = menuValues(screen);
        // These four entries are the same at each width. Only the narrow bar, which has no search
        // button, puts "search" in front of them.
        QStringList expected { QStringLiteral("ai_search"), QStringLiteral("toggle_mute"),
            QStringLiteral("clear"), QStringLiteral("toggle_block") };
        if (c.searchInMenu)
            expected.prepend(QStringLiteral("search"));
        EXPECT_EQ(values, expected);
        if (c.searchInMenu)
            EXPECT_EQ(menuLabel(screen, QStringLiteral("search")), QStringLiteral("Поиск сообщений"));
        // An open popup would take the next round's click on the menu button, so it is closed
        // before the window is resized.
        closeMenu(screen);
    }
    // Taken away again, the strip leaves the hairline in its place.
    screen->setTabHolder(nullptr);
    EXPECT_TRUE(shows(screen, "chatHeaderDivider"));
}

TEST_F(ChatHeaderTest, APushedChatGoesBackByItsArrowTheBackKeysAndTheMouseBackButtonAtEveryWidth)
{
    QWidget *home = pushHome();
    // Each way is a label for the failure trace and a function that does the real input. The chat
    // is passed in because a new one is opened for each round, while the key ways need the window
    // only.
    const struct
    {
        const char *way;
        std::function<void(ChatScreen *)> goBack;
    } ways[] = {
        { "the back arrow",
            [](ChatScreen *chat) { QTest::mouseClick(part(chat, "chatBack"), Qt::LeftButton); } },
        { "Escape", [this](ChatScreen *) { press(Qt::Key_Escape); } },
        { "Alt+Left", [this](ChatScreen *) { press(Qt::Key_Left, Qt::AltModifier); } },
        // The list takes every press of its own: the button must still work there.
        { "the mouse's back button over the list",
            [this](ChatScreen *chat) { clickBackButtonOver(chat->messageList().rows().viewport()); } },
    };
    // Both widths expect the arrow. At 1280 px a chat with no page below it would show the list
    // toggle instead, as the width test does at 900 px; here the home lies underneath.
    for (const int width : { 1280, 780 }) {
        resizeWindow(width);
        for (const auto &w : ways) {
            SCOPED_TRACE(std::to_string(width) + " px, " + w.way);
            // The round before took its chat off the navigator, so each way starts from a chat
            // newly pushed over the same home.
            ChatScreen *chat = openWithBob();
            ASSERT_TRUE(shows(chat, "chatBack"));
            EXPECT_FALSE(shows(chat, "chatListToggle"));
            w.goBack(chat);
            EXPECT_TRUE(waitFor([&] { return navigator()->top() == home; }));
            // The home is on top and it is the only page: the chat was really removed, not just
            // covered or hidden.
            EXPECT_EQ(navigator()->pages().size(), 1);
        }
    }
}

TEST_F(ChatHeaderTest, GoingBackClosesAnOpenMenuSheetDialogOrSearchFirstAndKeepsTheChat)
{
    QWidget *home = pushHome();
    for (const int width : { 1280, 780 }) {
        SCOPED_TRACE(width);
        resizeWindow(width);
        ChatScreen *chat = openWithBob();
        // The lock appears only once bob's key is known, and the key dialog case below clicks it.
        ASSERT_TRUE(waitFor([&] { return shows(chat, "e2eBadge"); }));
        auto *composer = qobject_cast<MessageComposer *>(chat->composer());
        ASSERT_NE(composer, nullptr);
        // The attach sheet and the key dialog are both overlays of the navigator, so one check
        // serves both. The menu and the search belong to the header and have checks of their own.
        const auto overlayOpen = [this] { return !navigator()->overlays().isEmpty(); };
        // The functions refer to this round's chat and composer, so the table is built anew for
        // each width.
        const struct
        {
            const char *what;
            std::function<void()> open;
            std::function<bool()> isOpen;
        } cases[] = {
            { "the chat menu", [&] { QTest::mouseClick(part(chat, "chatMenuButton"), Qt::LeftButton); },
                [&] { return chat->header().menuPopup() != nullptr; } },
            { "the attach sheet", [&] { QTest::mouseClick(composer->attachButton(), Qt::LeftButton); },
                overlayOpen },
            { "the key dialog", [&] { QTest::mouseClick(part(chat, "e2eBadge"), Qt::LeftButton); },
                overlayOpen },
            { "the search", [&] { QTest::mouseClick(part(chat, "searchButton"), Qt::LeftButton); },
                [&] { return chat->header().searchField() != nullptr; } },
        };
        const struct
        {
            const char *way;
            std::function<void()> goBack;
        } ways[] = {
            { "Escape", [this] { press(Qt::Key_Escape); } },
            { "the mouse's back button",
                [&] { clickBackButtonOver(chat->messageList().rows().viewport()); } },
        };
        for (const auto &c : cases) {
            // Each of the four things is opened and closed twice in the same chat, once for each
            // way back. That works only if one way back closes one thing and leaves nothing
            // behind.
            for (const auto &w : ways) {
                SCOPED_TRACE(std::string(c.what) + ", " + w.way);
                c.open();
                ASSERT_TRUE(waitFor(c.isOpen));
                w.goBack();
                // These checks are fatal on purpose: if something stayed open or the chat was
                // left, the following rounds would click into the wrong page.
                ASSERT_TRUE(waitFor([&] { return !c.isOpen(); }));
                ASSERT_EQ(navigator()->top(), chat);
                EXPECT_TRUE(chat->isVisible());
            }
        }
        // With nothing open the next one leaves the chat.
        press(Qt::Key_Escape);
        // The same Escape that closed things above now reaches the page, which shows that it was
        // the open thing that held the chat and not a chat deaf to the key.
        EXPECT_TRUE(waitFor([&] { return navigator()->top() == home; }));
    }
}

TEST_F(ChatHeaderTest, BackspaceInTheComposerDeletesALetterAndNeverLeavesTheChat)
{
    QWidget *home = pushHome();
    resizeWindow(1280);
    ChatScreen *chat = openWithBob();
    auto *composer = qobject_cast<MessageComposer *>(chat->composer());
    ASSERT_NE(composer, nullptr);
    QTest::mouseClick(composer->editor(), Qt::LeftButton);
    // press() sends its keys to the window, which passes them to the focused widget. Without the
    // focus in the editor, Backspace would not test the text field.
    ASSERT_TRUE(waitFor([&] { return composer->editor()->hasFocus(); }));
    type(composer->editor(), QStringLiteral("ab"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(chat->chat().composer().plainText().trimmed(), QStringLiteral("a"));
    // On an empty field too: Backspace is never a way back.
    press(Qt::Key_Backspace);
    // The press before this one deletes the remaining "a"; this one meets the empty field, where a
    // key the editor does not use could travel on to the page.
    press(Qt::Key_Backspace);
    // Gives a wrongly started way back the chance to run before the top page is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(chat->chat().composer().plainText().trimmed().isEmpty());
    EXPECT_EQ(navigator()->top(), chat);
    // Escape is no key of the text field: it goes back from there.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return navigator()->top() == home; }));
}

TEST_F(ChatHeaderTest, TheChatListToggleFlipsTheSettingAndFollowsIt)
{
    resizeWindow(900);
    ChatScreen *screen = openWithBob();
    AppSettingsProvider &settings = alice->context->appSettings();
    // The stored starting value is read, not assumed, and the expected tooltips are derived from
    // it: a collapsed list offers to show it, an open one to hide it.
    const bool before = settings.isChatListCollapsed();
    // Finds the button on every call, because the header may have been rebuilt when the setting
    // changed.
    const auto tooltip = [&] { return part(screen, "chatListToggle")->toolTip(); };
    EXPECT_EQ(
        tooltip(), before ? QStringLiteral("Показать список чатов") : QStringLiteral("Скрыть список чатов"));
    QTest::mouseClick(part(screen, "chatListToggle"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settings.isChatListCollapsed() == !before; }));
    // The setting can change before the header has followed, so the button is awaited as well
    // before its tooltip is read.
    ASSERT_TRUE(waitFor(
        [&] { return part(screen, "chatListToggle") && part(screen, "chatListToggle")->isVisible(); }));
    EXPECT_EQ(
        tooltip(), !before ? QStringLiteral("Показать список чатов") : QStringLiteral("Скрыть список чатов"));
}

TEST_F(ChatHeaderTest, SavedMessagesShowFavoriteWithNoCallsNoBlockNoBadgeAndOpenNothing)
{
    // Brings alice online, as bob's socket does for him in the presence test. The missing dot
    // below is then due to the chat being with herself and not to her being offline.
    alice->socket();
    ChatScreen *screen = open({ .peerId = alice->id(), .title = QStringLiteral("alice") });
    const QString favorite = alice->context->locale().translate(QStringLiteral("favorite"));
    // The title handed to the chat was "alice"; the header replaces it with the translated word
    // because the peer is the user's own account.
    EXPECT_EQ(part<MarqueeText>(screen, "chatTitle")->text(), favorite);
    EXPECT_NE(part(screen, "savedAvatar"), nullptr);
    EXPECT_EQ(part(screen, "onlineDot"), nullptr);
    EXPECT_EQ(part(screen, "e2eBadge"), nullptr);
    EXPECT_EQ(menuValues(screen),
        QStringList({ QStringLiteral("ai_search"), QStringLiteral("toggle_mute"), QStringLiteral("clear") }));
    closeMenu(screen);
    // The narrow and the middle bar use different call buttons, one against two, so both widths
    // are needed to show that no kind is left.
    for (const int width : { 500, 700 }) {
        resizeWindow(width);
        EXPECT_FALSE(shows(screen, "callButton"));
        EXPECT_FALSE(shows(screen, "voiceCall"));
        EXPECT_FALSE(shows(screen, "videoCall"));
    }
    // The page count catches any page that the click might push, while the list of opened routes
    // names the two it normally leads to.
    const int pages = navigator()->pages().size();
    QTest::mouseClick(part(screen, "chatTitle"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator()->pages().size(), pages);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ChatHeaderTest, OnlyTheNewsTitlesGetTheNewsAvatar)
{
    // The last title begins like the news account's but goes on, and must fall back to the
    // ordinary avatar.
    const struct
    {
        const char *title;
        const char *avatar;
    } cases[] = { { "velmora news", "newsAvatar" }, { "  VeLmOrA NEWS  ", "newsAvatar" },
        { "@News", "newsAvatar" }, { "velmora newsroom", "kindAvatar" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ChatScreen *screen = openWithBob(QString::fromUtf8(c.title));
        EXPECT_NE(part(screen, c.avatar), nullptr);
        // Trimming and lower case serve the comparison only: "  VeLmOrA NEWS  " is shown with its
        // blanks and its capitals.
        EXPECT_EQ(part<MarqueeText>(screen, "chatTitle")->text(), QString::fromUtf8(c.title));
    }
}

TEST_F(ChatHeaderTest, TheAvatarComesThroughTheImageCacheWithARingWhileLoadingAndTheKindIconOnFailure)
{
    const QString origin = server.origin().toString();
    const auto pixel = [](QWidget *avatar) {
        const QImage image = avatar->grab().toImage();
        // Low on the left, inside the circle and clear of the icon.
        return image.pixelColor(QPoint(8, 26) * image.devicePixelRatio());
    };
    // Adds up the differences of the three channels. (200, 60, 40) against (190, 70, 45) gives 25
    // and counts as near, which leaves room for JPEG loss, while the red and the blue below are
    // 360 apart.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
            < 40;
    };
    const QColor red(200, 60, 40);
    const QColor blue(30, 90, 200);
    // The colour expected under the ring while a picture is on its way. It is taken from the theme
    // in use, so the test does not depend on a fixed palette.
    const QColor waiting = AppTheme::current().scheme().surfaceContainerHigh;

    ChatScreen *photo = open(
        { .peerId = bob->id(), .title = QStringLiteral("bob"), .avatarUrl = origin + "/media/photo.jpg" });
    QWidget *avatar = part(photo, "pictureAvatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(waitFor([&] { return near(pixel(avatar), red); })) << pixel(avatar).name().toStdString();
    EXPECT_EQ(avatar->findChild<QWidget *>(QStringLiteral("avatarLoading")), nullptr);

    ChatScreen *slow = open({ .peerId = bob->id(),
        .title = QStringLiteral("bob"),
        .avatarUrl = origin + "/media/slow.png?ms=1500" });
    // Read straight after opening, without a wait: the ring and the waiting colour exist only
    // until the picture arrives.
    avatar = part(slow, "pictureAvatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_NE(avatar->findChild<QWidget *>(QStringLiteral("avatarLoading")), nullptr);
    EXPECT_TRUE(near(pixel(avatar), waiting)) << pixel(avatar).name().toStdString();
    EXPECT_TRUE(waitFor([&] { return near(pixel(avatar), blue); })) << pixel(avatar).name().toStdString();
    EXPECT_EQ(avatar->findChild<QWidget *>(QStringLiteral("avatarLoading")), nullptr);

    ChatScreen *broken = open(
        { .peerId = bob->id(), .title = QStringLiteral("bob"), .avatarUrl = origin + "/media/broken.png" });
    avatar = part(broken, "pictureAvatar");
    ASSERT_NE(avatar, nullptr);
    // A vanished ring means that loading has ended, here with a failure. Only then does the avatar
    // have its final look to compare.
    ASSERT_TRUE(waitFor([&] { return !avatar->findChild<QWidget *>(QStringLiteral("avatarLoading")); }));
    // The name's gradient under the person icon, as without an address.
    const QColor fallback = pixel(avatar);
    EXPECT_FALSE(near(fallback, waiting)) << fallback.name().toStdString();
    // A second chat, opened without a picture address, gives the reference: a broken picture must
    // look the same as none.
    EXPECT_TRUE(near(fallback, pixel(part(openWithBob(), "kindAvatar")))) << fallback.name().toStdString();
}

TEST_F(ChatHeaderTest, ABotPeerGetsTheBotBadge)
{
    ChatScreen *plain = openWithBob();
    EXPECT_EQ(part(plain, "botBadge"), nullptr);
    // Changed on the server before the second chat is opened, which reads the profile afresh. The
    // badge is awaited because that answer comes after the screen.
    server.accounts().find(bob->id())->profile.insert(QStringLiteral("is_bot"), true);
    ChatScreen *bot = openWithBob();
    ASSERT_TRUE(waitFor([&] { return shows(bot, "botBadge"); }));
    EXPECT_EQ(part<QLabel>(bot, "botBadge")->text(), QStringLiteral("BOT"));
}

TEST_F(ChatHeaderTest, TheTitleOpensTheProfileOrTheGroupPage)
{
    ChatScreen *chat = open({ .peerId = bob->id(), .title = QStringLiteral("bob") });
    QTest::mouseClick(part(chat, "chatTitle"), Qt::LeftButton);
    // The probe notes its arguments when the page is created, so no wait is needed after the
    // click.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).screen, QStringLiteral("UserProfileScreen"));
    EXPECT_EQ(opened.at(0).as<UserProfileScreenArguments>().userId, bob->id());
    EXPECT_EQ(navigator()->top()->objectName(), QStringLiteral("UserProfileScreen"));
    // Takes the probe page off, so that the group is opened from a chat and not from above a
    // profile page.
    navigator()->pop();

    // Bob creates the group and alice is only listed as a member, so her view is that of an
    // ordinary reader.
    const qint64 channel
        = TestGroups::of(server).create(bob->id(), QStringLiteral("новости"), { alice->id() });
    ChatScreen *group = open({ .groupId = channel,
        .title = QStringLiteral("новости"),
        .avatarUrl = QStringLiteral("/uploads/none.png"),
        .isGroup = true,
        .isChannel = true });
    EXPECT_EQ(part<QLabel>(group, "presence")->text(), QStringLiteral("групповой чат"));
    EXPECT_FALSE(shows(group, "voiceCall"));
    // A group has no peer to block, and this member is not offered to clear the history; only the
    // two entries that concern her own view remain.
    EXPECT_EQ(menuValues(group), QStringList({ QStringLiteral("ai_search"), QStringLiteral("toggle_mute") }));
    closeMenu(group);
    QTest::mouseClick(part(group, "chatTitle"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).screen, QStringLiteral("GroupSettingsScreen"));
    const auto &arguments = opened.at(1).as<GroupSettingsScreenArguments>();
    EXPECT_EQ(arguments.groupId, channel);
    EXPECT_EQ(arguments.name, QStringLiteral("новости"));
    EXPECT_EQ(arguments.avatarUrl, QStringLiteral("/uploads/none.png"));
    EXPECT_TRUE(arguments.isChannel);
}

TEST_F(ChatHeaderTest, AChannelWithoutAvatarShowsTheChannelIcon)
{
    const qint64 channel = TestGroups::of(server).create(bob->id(), QStringLiteral("канал"), { alice->id() });
    // No avatar address is passed, so the header uses the same "kindAvatar" part that a person
    // without a picture gets. The line below the title reads the same for a channel as for a
    // group.
    ChatScreen *screen
        = open({ .groupId = channel, .title = QStringLiteral("канал"), .isGroup = true, .isChannel = true });
    EXPECT_NE(part(screen, "kindAvatar"), nullptr);
    EXPECT_EQ(part<QLabel>(screen, "presence")->text(), QStringLiteral("групповой чат"));
}

TEST_F(ChatHeaderTest, SearchModeTakesTheBarStoresTheQueryLowerCaseAndClosingClearsIt)
{
    put(bob->id(), alice->id(), QStringLiteral("Привет, Алиса"));
    put(alice->id(), bob->id(), QStringLiteral("пока"));
    ChatScreen *screen = openWithBob();
    ChatProvider &chat = screen->chat();
    // Both messages must be loaded first. Otherwise the count of one further down could come from
    // a slow load instead of the filter.
    ASSERT_TRUE(waitFor([&] { return chat.visibleMessages().size() == 2; }));

    QTest::mouseClick(part(screen, "searchButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return screen->header().searchField() && screen->header().searchField()->isVisible(); }));
    QLineEdit *field = screen->header().searchField();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Поиск по сообщениям..."));
    EXPECT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_FALSE(shows(screen, "chatTitle"));
    EXPECT_TRUE(shows(screen, "closeSearch"));
    for (const char *gone : { "searchButton", "voiceCall", "videoCall", "chatMenuButton" })
        EXPECT_FALSE(shows(screen, gone)) << gone;

    type(field, QStringLiteral("ПРИвет "));
    // The field lives on through the chat's notifications while typing.
    EXPECT_EQ(screen->header().searchField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("ПРИвет "));
    // The query is lowered for matching but not trimmed, while the field keeps the capitals as
    // typed.
    EXPECT_EQ(chat.searchQuery(), QStringLiteral("привет "));
    // Wider: the field is built again with what was typed.
    resizeWindow(900);
    // Fetched again instead of using the pointer from above, which may point to the field of the
    // bar that the resize replaced.
    ASSERT_NE(screen->header().searchField(), nullptr);
    EXPECT_EQ(screen->header().searchField()->text(), QStringLiteral("ПРИвет "));
    // Removes the blank at the end. "привет " would find nothing, since a comma follows the word
    // in "Привет, Алиса"; "привет" finds that message and leaves out "пока".
    QTest::keyClick(screen->header().searchField(), Qt::Key_Backspace);
    EXPECT_EQ(chat.searchQuery(), QStringLiteral("привет"));
    ASSERT_EQ(chat.visibleMessages().size(), 1);
    EXPECT_EQ(chat.visibleMessages().at(0).text(), QStringLiteral("Привет, Алиса"));
    // The list model follows the provider with a delay, so it is awaited. The limit leaves room
    // for one row besides the single message.
    EXPECT_TRUE(waitFor([&] { return screen->messageList().model().rowCount() < 3; }));

    QTest::mouseClick(part(screen, "closeSearch"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shows(screen, "chatTitle"); }));
    EXPECT_EQ(screen->header().searchField(), nullptr);
    EXPECT_FALSE(chat.searching());
    EXPECT_EQ(chat.searchQuery(), QString());
    // Closing drops the filter without loading anything again: both messages are back at once.
    EXPECT_EQ(chat.visibleMessages().size(), 2);

    // Opening it again starts empty.
    QTest::mouseClick(part(screen, "searchButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->header().searchField() != nullptr; }));
    EXPECT_TRUE(screen->header().searchField()->text().isEmpty());
}

TEST_F(ChatHeaderTest, AThemeChangeRecoloursTheBarAndKeepsWhatWasTyped)
{
    ChatScreen *screen = openWithBob();
    QTest::mouseClick(part(screen, "searchButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->header().searchField() != nullptr; }));
    type(screen->header().searchField(), QStringLiteral("abc"));

    applyDefaultTheme(Brightness::dark);
    // Read after the theme was applied, since the current theme is what the header is compared
    // with.
    const ColorScheme &dark = AppTheme::current().scheme();
    ASSERT_TRUE(waitFor([&] {
        // Looked up on every try: the theme change may replace the field, and a pointer taken
        // before the loop could then be stale.
        QLineEdit *field = screen->header().searchField();
        return field && field->styleSheet().contains(dark.surfaceContainerHighest.name());
    }));
    EXPECT_EQ(screen->header().searchField()->text(), QStringLiteral("abc"));
    EXPECT_EQ(screen->chat().searchQuery(), QStringLiteral("abc"));

    QTest::mouseClick(part(screen, "closeSearch"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shows(screen, "presence"); }));
    EXPECT_EQ(part<QLabel>(screen, "presence")->palette().color(QPalette::WindowText), dark.onSurfaceVariant);
}

TEST_F(ChatHeaderTest, TheNarrowMenusSearchEntryOpensSearch)
{
    // The entry exists only at this width; at 700 px search is a button in the bar and choose()
    // would not find the row.
    resizeWindow(500);
    ChatScreen *screen = openWithBob();
    choose(screen, QStringLiteral("search"));
    ASSERT_TRUE(waitFor([&] { return screen->header().searchField() != nullptr; }));
    EXPECT_TRUE(screen->chat().searching());
}

TEST_F(ChatHeaderTest, MutingTwiceFromTheMenuTogglesTheMarkTheLabelAndTheStoredList)
{
    // The stored list holds one key per muted chat, made of a kind and an id: a peer with id 7 is
    // "user_7". It is written before the chat opens, which takes its first state from it.
    const QString key = QStringLiteral("user_%1").arg(bob->id());
    alice->context->preferences().setStringList(QStringLiteral("muted_chats_list_v1"), { key });
    ChatScreen *screen = openWithBob();
    EXPECT_TRUE(shows(screen, "presenceDot"));
    EXPECT_TRUE(shows(screen, "mutedMark"));
    // Called for its side effect: the menu has to be open for the label to be read.
    menuValues(screen);
    EXPECT_EQ(menuLabel(screen, QStringLiteral("toggle_mute")), QStringLiteral("Включить звук"));
    closeMenu(screen);

    // The chat starts muted, so the first pick turns the sound on and the second turns it off
    // again. The label names what the next pick will do, not the present state.
    const struct
    {
        const char *snack;
        bool muted;
        const char *label;
    } steps[] = { { "Уведомления включены", false, "Заглушить" },
        { "Уведомления отключены", true, "Включить звук" } };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.snack);
        choose(screen, QStringLiteral("toggle_mute"));
        // Ends the snack as well, so that the second step reads its own message and not this one.
        const Snack snack = takeSnack();
        EXPECT_EQ(snack.text, QString::fromUtf8(step.snack));
        EXPECT_EQ(snack.background, AppTheme::current().scheme().primary);
        EXPECT_EQ(screen->chat().isMuted(), step.muted);
        EXPECT_EQ(shows(screen, "mutedMark"), step.muted);
        // A list missing from the preferences counts as empty, so the check holds whether unmuting
        // the last chat stores an empty list or removes the entry.
        EXPECT_EQ(alice->context->preferences()
                      .getStringList(QStringLiteral("muted_chats_list_v1"))
                      .value_or(QStringList())
                      .contains(key),
            step.muted);
        menuValues(screen);
        EXPECT_EQ(menuLabel(screen, QStringLiteral("toggle_mute")), QString::fromUtf8(step.label));
        closeMenu(screen);
    }
    // Bob's key is known, so the dot stays for the lock after unmuting.
    EXPECT_TRUE(shows(screen, "presenceDot"));
}

TEST_F(ChatHeaderTest, TheMenuIsWalkedWithArrowKeysAndPickedWithReturn)
{
    ChatScreen *screen = openWithBob();
    // ai_search, toggle_mute, clear, toggle_block: up from nothing is the
    // last, down past the end the first again.
    EXPECT_EQ(menuValues(screen).size(), 4);
    QWidget *menu = screen->header().menuPopup();
    // The selection starts on nothing. Up goes to toggle_block, the first Down wraps round to
    // ai_search, the second reaches toggle_mute, and Return picks it.
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !screen->header().menuPopup(); }));
    EXPECT_EQ(takeSnack().text, QStringLiteral("Уведомления отключены"));
    EXPECT_TRUE(screen->chat().isMuted());

    menuValues(screen);
    QTest::keyClick(screen->header().menuPopup(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !screen->header().menuPopup(); }));
    // Still muted from the pick above: Escape closed the menu without choosing an entry.
    EXPECT_TRUE(screen->chat().isMuted());
}

TEST_F(ChatHeaderTest, ThePeersPresenceShowsOnTheAvatarAndInThePresenceLine)
{
    ChatScreen *screen = openWithBob();
    // Finds the label on each call, since the header may be rebuilt when the presence changes.
    auto presence = [&] { return part<QLabel>(screen, "presence"); };
    EXPECT_EQ(presence()->text(), QStringLiteral("был(а) недавно"));
    EXPECT_EQ(part(screen, "onlineDot"), nullptr);
    // Bob's own connection is what makes him online. Alice's open chat has to follow it live,
    // without being opened again.
    bob->socket();
    ASSERT_TRUE(
        waitFor([&] { return presence()->isVisible() && presence()->text() == QStringLiteral("в сети"); }));
    EXPECT_TRUE(presence()->font().bold());
    EXPECT_TRUE(shows(screen, "onlineDot"));
}

TEST_F(ChatHeaderTest, TheLockOpensTheKeyDialogWithTheRawKeyAndItsPicture)
{
    ChatScreen *screen = openWithBob();
    ASSERT_TRUE(waitFor([&] { return shows(screen, "e2eBadge"); }));
    EXPECT_TRUE(shows(screen, "presenceDot"));
    EXPECT_FALSE(shows(screen, "mutedMark"));
    // The raw public key has 32 bytes; the dialog's hex text and its picture are both compared
    // with these same bytes.
    ASSERT_EQ(bob->publicKey.size(), 32);
    QTest::mouseClick(part(screen, "e2eBadge"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !navigator()->overlays().isEmpty(); }));
    // The dialog may be wrapped in an overlay or be the overlay itself; the lookup accepts both.
    QWidget *dialog = navigator()->overlays().last()->findChild<QWidget *>(QStringLiteral("e2eDialog"));
    if (!dialog && navigator()->overlays().last()->objectName() == QStringLiteral("e2eDialog"))
        dialog = navigator()->overlays().last();
    ASSERT_NE(dialog, nullptr);
    // The lock's own tap, not the title's.
    EXPECT_TRUE(opened.isEmpty());
    auto *keys = qobject_cast<KeyCompareDialog *>(dialog);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->peerHex()->text(), KeyCompareDialog::keyHex(bob->publicKey));
    FingerprintArt *art = keys->peerArt();
    EXPECT_EQ(art->painter().key(), bob->publicKey);
    ASSERT_TRUE(waitFor([&] { return art->isVisible(); }));
    // Beside it, alice's own key: what bob's device shows as hers.
    ASSERT_NE(keys->ownArt(), nullptr);
    EXPECT_EQ(keys->ownArt()->painter().key(), alice->publicKey);
    EXPECT_EQ(keys->ownHex()->text(), KeyCompareDialog::keyHex(alice->publicKey));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("done")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
}

TEST_F(ChatHeaderTest, WithoutThePeersKeyThereIsNoLockAndTheKeyDialogOpensNothing)
{
    auto carol = std::make_unique<TestClient>(server, QStringLiteral("carol"), false);
    ChatScreen *screen = open({ .peerId = carol->id(), .title = QStringLiteral("carol") });
    EXPECT_EQ(part(screen, "e2eBadge"), nullptr);
    EXPECT_EQ(part(screen, "presenceDot"), nullptr);
    // Without a lock there is nothing to click, so the handler is called directly. detach() lets
    // the task run on its own, and the events are processed before the check so that a dialog
    // would have had time to open.
    detach(screen->header().showE2eInfo(), QStringLiteral("test"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(navigator()->overlays().isEmpty());
}

TEST_F(ChatHeaderTest, TheAssistantDialogAsksOnlyForAQuestionAndShowsTheAnswerUntilClosed)
{
    // Stored before the chat is opened, so that it is among the loaded messages from which the
    // assistant's context is made.
    put(bob->id(), alice->id(), QStringLiteral("встреча в пятницу"));
    ChatScreen *screen = openWithBob();
    TestChatState &state = TestChatState::of(server);
    // Opens the dialog by the menu and returns it whether it is the overlay itself or lies inside
    // it; null when nothing opened. It is needed again later, because a closed dialog's widgets
    // cannot be used for the next one.
    const auto openDialog = [&]() -> QWidget * {
        choose(screen, QStringLiteral("ai_search"));
        if (!waitFor([&] { return !navigator()->overlays().isEmpty(); }))
            return nullptr;
        QWidget *overlay = navigator()->overlays().last();
        return overlay->objectName() == QStringLiteral("aiSearchDialog")
            ? overlay
            : overlay->findChild<QWidget *>(QStringLiteral("aiSearchDialog"));
    };
    QWidget *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), 440);
    auto *question = dialog->findChild<QLineEdit *>(QStringLiteral("aiQuestion"));
    auto *answer = dialog->findChild<QLabel *>(QStringLiteral("aiAnswer"));
    auto *search = dialog->findChild<QAbstractButton *>(QStringLiteral("search"));
    EXPECT_FALSE(question->hasFocus());
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("aiAnswerPanel"))->isVisible());

    // A blank question asks nothing.
    QTest::mouseClick(question, Qt::LeftButton);
    type(question, QStringLiteral("   "));
    QTest::mouseClick(search, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The server notes a context for each question it gets, so an empty list proves that no
    // request went out and not just that no answer was shown.
    EXPECT_TRUE(state.assistantContexts.isEmpty());
    EXPECT_FALSE(screen->chat().aiSearching());

    type(question, QStringLiteral("Когда встреча?  "));
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answer->isVisible(); }));
    // The three blanks typed earlier are still in the field, which now holds "   Когда встреча?
    // ". The server quotes the question without them: it is trimmed at both ends before it is
    // sent.
    EXPECT_EQ(answer->text(), QStringLiteral("Ответ на «Когда встреча?»"));
    ASSERT_EQ(state.assistantContexts.size(), 1);
    EXPECT_TRUE(state.assistantContexts.at(0).contains(QStringLiteral("встреча в пятницу")));

    // Dismissed by Escape the answer stays; the next opening shows it under
    // an empty question.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    // A new dialog, so its field and labels are looked up again; the earlier pointers belong to
    // the one that was dismissed.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(QStringLiteral("aiQuestion"))->text().isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("aiAnswer"))->text(),
        QStringLiteral("Ответ на «Когда встреча?»"));

    // A failing assistant gives its error text as the answer.
    state.assistantFails = true;
    question = dialog->findChild<QLineEdit *>(QStringLiteral("aiQuestion"));
    QTest::mouseClick(question, Qt::LeftButton);
    type(question, QStringLiteral("ещё?"));
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("search")), Qt::LeftButton);
    answer = dialog->findChild<QLabel *>(QStringLiteral("aiAnswer"));
    // The label still shows the former answer, so the wait is for the error's opening words and
    // not for the label to become visible. The rest of the text depends on the failure and is not
    // checked.
    ASSERT_TRUE(waitFor([&] { return answer->text().startsWith(QStringLiteral("Ошибка поиска ИИ: ")); }));

    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("close")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    // The close button forgets the answer, whereas Escape above kept it for the next opening.
    EXPECT_FALSE(screen->chat().aiAnswer().has_value());
}

TEST_F(ChatHeaderTest, TheCallButtonsPushTheCallScreenWithItsArguments)
{
    struct Case
    {
        int width;
        const char *button;
        const char *row; // on the call-type sheet, or none
        bool video;
    };
    // At 500 px the single button leads through a sheet where the kind of call is chosen; at 700
    // px each kind has its own button and no row is given, so the sheet step is skipped.
    const Case cases[] = {
        { 500, "callButton", "voiceCallRow", false },
        { 500, "callButton", "videoCallRow", true },
        { 700, "voiceCall", nullptr, false },
        { 700, "videoCall", nullptr, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.row ? c.row : ""));
        resizeWindow(c.width);
        ChatScreen *screen = open({ .peerId = bob->id(), .title = QStringLiteral("bob") });
        QTest::mouseClick(part(screen, c.button), Qt::LeftButton);
        if (c.row) {
            ASSERT_TRUE(waitFor([&] { return !navigator()->overlays().isEmpty(); }));
            QWidget *sheet = navigator()->overlays().last();
            auto *title = sheet->findChild<QLabel *>(QStringLiteral("callSheetTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), QStringLiteral("Позвонить bob"));
            QTest::mouseClick(sheet->findChild<QWidget *>(QString::fromLatin1(c.row)), Qt::LeftButton);
        }
        ASSERT_TRUE(
            waitFor([&] { return qobject_cast<CallStandInScreen *>(navigator()->top()) != nullptr; }));
        // The sheet must be gone by now, or it would lie over the call screen.
        EXPECT_TRUE(navigator()->overlays().isEmpty());
        const CallScreenArguments &call = qobject_cast<CallStandInScreen *>(navigator()->top())->arguments();
        EXPECT_EQ(call.targetId, bob->id());
        EXPECT_EQ(call.peerName, QStringLiteral("bob"));
        EXPECT_EQ(call.peerAvatarUrl, QString());
        EXPECT_EQ(call.isVideo, c.video);
        EXPECT_FALSE(call.isIncoming);
        // Compares addresses: the call has to use alice's existing connection and not open one of
        // its own.
        EXPECT_EQ(call.socket.data(), &alice->context->socket());
        // The arguments above are a reference into the call screen, so nothing may read them after
        // this line.
        navigator()->pop();
    }
}

TEST_F(ChatHeaderTest, BlockingAndUnblockingFromTheMenuFollowTheServersAnswer)
{
    TestChatState &state = TestChatState::of(server);
    ChatScreen *screen = openWithBob();
    ChatProvider &chat = screen->chat();
    // The colour of the failure snack; the successful unblocking further down only has to differ
    // from it.
    const QColor red(0xFF, 0x52, 0x52);

    choose(screen, QStringLiteral("toggle_block"));
    Snack snack = takeSnack();
    EXPECT_EQ(snack.text, alice->context->locale().translate(QStringLiteral("user_blocked")));
    EXPECT_TRUE(chat.blockedByMe());
    // The server keeps, for each user, the ids that user has blocked. Checking it beside the
    // provider shows that both sides agree after each step.
    EXPECT_TRUE(state.blocks.value(alice->id()).contains(bob->id()));
    menuValues(screen);
    EXPECT_EQ(menuLabel(screen, QStringLiteral("toggle_block")), QStringLiteral("Разблокировать"));
    closeMenu(screen);

    // The refusal must change nothing: bob stays blocked in the provider and on the server, so the
    // next pick is again an unblocking.
    state.unblockRefused = true;
    choose(screen, QStringLiteral("toggle_block"));
    snack = takeSnack();
    EXPECT_EQ(snack.text, QStringLiteral("Не удалось разблокировать пользователя"));
    EXPECT_EQ(snack.background, red);
    EXPECT_TRUE(chat.blockedByMe());
    EXPECT_TRUE(state.blocks.value(alice->id()).contains(bob->id()));

    state.unblockRefused = false;
    choose(screen, QStringLiteral("toggle_block"));
    snack = takeSnack();
    EXPECT_EQ(snack.text, QStringLiteral("Пользователь разблокирован"));
    EXPECT_NE(snack.background, red);
    EXPECT_FALSE(chat.blockedByMe());
    EXPECT_FALSE(state.blocks.value(alice->id()).contains(bob->id()));
    menuValues(screen);
    EXPECT_EQ(menuLabel(screen, QStringLiteral("toggle_block")),
        alice->context->locale().translate(QStringLiteral("block")));
    closeMenu(screen);
}

TEST_F(ChatHeaderTest, ARefusedBlockShowsNoSnackAndKeepsThePeerUnblocked)
{
    // Replaces the blocking endpoint with one that fails, before the chat is opened and the menu
    // used.
    server.route("POST", QStringLiteral("/block_user"), TestAccess::User,
        [](const TestRequest &) { return TestResponse::error(500, QStringLiteral("down")); });
    ChatScreen *screen = openWithBob();
    // Has to exist before the menu is used, as it can only hold lines logged during its life.
    LogCapture log;
    choose(screen, QStringLiteral("toggle_block"));
    // A refused block gives no visible sign, so the log line marks the moment when the answer was
    // handled. Without this wait the checks for no snack and no block could pass before the
    // request had ended.
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("ChatHeader: blocking failed: ")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator()->currentSnackBar(), nullptr);
    EXPECT_FALSE(screen->chat().blockedByMe());
    menuValues(screen);
    EXPECT_EQ(menuLabel(screen, QStringLiteral("toggle_block")),
        alice->context->locale().translate(QStringLiteral("block")));
    closeMenu(screen);
}

TEST_F(ChatHeaderTest, ClearingFromTheMenuEmptiesTheServerTheListAndTheBox)
{
    put(bob->id(), alice->id(), QStringLiteral("раз"));
    put(alice->id(), bob->id(), QStringLiteral("два"));
    // Written to another peer, with id 999: if clearing took all of bob's messages instead of this
    // conversation only, this one would be missing at the end.
    const qint64 other = put(bob->id(), 999, QStringLiteral("чужое"));
    ChatScreen *screen = openWithBob();
    ASSERT_TRUE(waitFor([&] { return screen->chat().visibleMessages().size() == 2; }));
    // Makes sure that the local box held something beforehand; otherwise finding it empty at the
    // end would prove nothing.
    ASSERT_FALSE(alice->messages().loadConversation(bob->id(), std::nullopt).isEmpty());

    choose(screen, QStringLiteral("clear"));
    ASSERT_TRUE(waitFor([&] { return screen->chat().visibleMessages().isEmpty(); }));
    EXPECT_TRUE(TestMessages::of(server).between(alice->id(), bob->id()).isEmpty());
    // Bob's other conversation is not the one cleared.
    ASSERT_EQ(TestMessages::of(server).all().size(), 1);
    EXPECT_EQ(TestMessages::of(server).all().at(0).value(QLatin1String("id")).toInteger(), other);
    // The server's clearing frame may empty the list before the answer comes
    // back; the box follows the answer.
    EXPECT_TRUE(
        waitFor([&] { return alice->messages().loadConversation(bob->id(), std::nullopt).isEmpty(); }));
}

TEST_F(ChatHeaderTest, TheRoomEntryValueSaysTheRoomIsUnavailable)
{
    ChatScreen *screen = openWithBob();
    // The menu does not list this value, so the handler is called directly instead of through
    // choose().
    detach(screen->header().onMenuAction(QStringLiteral("interactive_hub")), QStringLiteral("test"));
    EXPECT_EQ(takeSnack().text, QStringLiteral("Интерактивная комната временно недоступна в текущем релизе"));
    // An unknown value does nothing after the haptic.
    detach(screen->header().onMenuAction(QStringLiteral("nothing")), QStringLiteral("test"));
    QCoreApplication::processEvents();
    // takeSnack() has already ended the first message, so none showing here means that the unknown
    // value added none.
    EXPECT_EQ(navigator()->currentSnackBar(), nullptr);
}

} // namespace
