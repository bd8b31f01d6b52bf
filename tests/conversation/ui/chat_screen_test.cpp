// The chat screen against the local test server: what it places for each
// kind of chat, the send rights, the topic bar, the room banner on a fake
// clock, the assistant's summary, the wallpaper's brightness and dropped
// files, with real clicks and synthetic drag events.
#include "conversation/chat_provider.h"
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/scroll_down_button_view.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/chat_screen.h"
#include "conversation/ui/chat_screen_fixture.h"
#include "conversation/ui/chat_screen_view.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_delegate.h"
#include "conversation/ui/message_list_rows.h"
#include "conversation/ui/message_list_selection_bar.h"
#include "conversation/ui/scroll_down_button.h"
#include "conversation/ui/topic_bar.h"
#include "core/app/app_settings_provider.h"
#include "core/async/clock_timer.h"
#include "core/cache/picture_tone.h"
#include "core/ui/navigation/navigator.h"
#include "server/test_chat_state.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/api_idle.h"
#include "support/fake_clock.h"
#include "support/server_round_trip.h"
#include "support/test_client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Rights = ChatScreenView::SendRights;

// Runs one table of plain structs through allowed() and restrictionKey(), with no window or
// server. The rows that set two conditions pin the precedence: a member of a channel who also has
// blockedByMe set gets "blocked_by_me", not "only_admins_send", so the block has to be tested
// before the channel rule.
TEST(ChatScreenSendRights, TheComposerShowsOnlyWhenAllFourHoldAndTheBannerSaysWhyFirstMatchWinning)
{
    struct Case
    {
        const char *what;
        Rights rights;
        bool allowed;
        const char *key; // banner text key when not allowed
    };
    // Fields a row leaves out keep their defaults, so each row names just what matters to it. The
    // assistant rows differ in myId alone: 777 as the peer is refused for user 1 but allowed for
    // 777 itself. The isChannel flag counts only together with isGroup.
    const Case cases[] = {
        { "a one-to-one chat", { .myId = 1, .peerId = 2 }, true, "" },
        { "the assistant account's chat", { .myId = 1, .peerId = 777 }, false, "user_restricted_access" },
        { "the assistant account itself", { .myId = 777, .peerId = 777 }, true, "" },
        { "a channel for a member", { .myId = 1, .isGroup = true, .isChannel = true }, false,
            "only_admins_send" },
        { "a channel for an admin",
            { .myId = 1, .isGroup = true, .isChannel = true, .role = QStringLiteral("admin") }, true, "" },
        { "a channel for its creator",
            { .myId = 1, .isGroup = true, .isChannel = true, .role = QStringLiteral("creator") }, true, "" },
        { "a group for a member", { .myId = 1, .isGroup = true }, true, "" },
        { "a channel flag outside a group", { .myId = 1, .peerId = 2, .isChannel = true }, true, "" },
        { "blocked by the peer", { .myId = 1, .peerId = 2, .blockedByThem = true }, false,
            "user_restricted_access" },
        { "blocked by me", { .myId = 1, .peerId = 2, .blockedByMe = true }, false, "blocked_by_me" },
        { "blocked by me in a channel as admin",
            { .myId = 1,
                .isGroup = true,
                .isChannel = true,
                .role = QStringLiteral("admin"),
                .blockedByMe = true },
            false, "blocked_by_me" },
        { "blocked by me and a channel at once",
            { .myId = 1, .isGroup = true, .isChannel = true, .blockedByMe = true }, false, "blocked_by_me" },
    };
    for (const Case &c : cases) {
        // The table shares one set of checks, so the row's description is what tells a failing
        // case apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rights.allowed(), c.allowed);
        // Allowed rows carry an empty key as filler, so restrictionKey() is compared for refused
        // rows alone.
        if (!c.allowed) {
            EXPECT_EQ(c.rights.restrictionKey(), QString::fromLatin1(c.key));
        }
    }
}

// Adds counting of room polls and geometry in window coordinates. Widgets here overlap across
// different parents, so their rectangles can be compared, and clicked, only after being mapped to
// the one window they share.
class ChatScreenTest : public ChatScreenFixture
{
protected:
    // The constructor body runs before googletest calls SetUp(), so the flag is already set by
    // then. The poll test depends on it, since it moves aliceClock by hand instead of waiting ten
    // seconds.
    ChatScreenTest() { aliceOnFakeClock = true; }

    // Room state requests so far.
    int roomPolls() const
    {
        // The count covers the whole life of the server and all groups, so a test that polls more
        // than once compares it with an earlier reading.
        int n = 0;
        for (const auto &request : server.requests())
            n += request.path.endsWith(QLatin1String("/interactive_state")) ? 1 : 0;
        return n;
    }

    // Keeps the event loop running while it waits, so replies and timers are still handled. It
    // returns as soon as the condition holds, and gives false after five seconds.
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    static QStringList chipTexts(ChatScreen *screen)
    {
        // Texts come in the order of chips(): the general chat first, then the topics, then the
        // create chip when the role has one. Tests index into this list by position.
        QStringList texts;
        for (QAbstractButton *chip : screen->topicBar().chips())
            texts.append(chip->text());
        return texts;
    }

    // A rectangle of a widget, in the window.
    QRect inWindow(const QWidget *widget, const QRect &rect) const
    {
        // Only the corner is mapped, as the size is the same in both systems. mapTo() needs the
        // widget to be a descendant of the window.
        return { widget->mapTo(window.get(), rect.topLeft()), rect.size() };
    }
    QRect inWindow(const QWidget *widget) const { return inWindow(widget, widget->rect()); }

    // What the summary area shows (the pill, the spinner or the card).
    QRect pillShown(ChatScreen *screen) const
    {
        // Starts from a null rectangle and unites the visible direct children. A hidden child adds
        // another null rectangle, which leaves the union unchanged, so an empty result means that
        // nothing is shown. Callers must check for that, because an empty rectangle intersects
        // nothing.
        QRect shown;
        for (QWidget *part :
            screen->summaryArea()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            shown |= part->isVisible() ? inWindow(part) : QRect();
        return shown;
    }

    // Bob's "привет" and alice's answer in a 900 × 720 window; `greeting`
    // takes the id of bob's.
    ChatScreen *openWithAGreeting(qint64 &greeting)
    {
        // The size is fixed before the screen is laid out. Bob's message is stored first and so
        // becomes row 0, the one under the day separator.
        window->resize(900, 720);
        greeting = put(bob->id(), alice->id(), QStringLiteral("привет"));
        put(alice->id(), bob->id(), QStringLiteral("как дела"));
        return openWithBob();
    }

    // A click that the window routes to whatever lies at that point of it.
    void clickWindowAt(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Sending the click to the window rather than to a widget leaves the hit test to Qt. An
        // overlay that wrongly swallows the click then fails the test, which a click sent straight
        // to the target would never reveal.
        QTest::mouseClick(window->windowHandle(), button, {}, at);
    }
};

TEST_F(ChatScreenTest, AChannelShowsItsMembersTheAdminBannerAndItsAdminsTheComposerArea)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 channel = groups.create(bob->id(), QStringLiteral("новости"), { alice->id() });
    groups.setChannel(channel, true);

    // The role reaches the screen through its arguments. The group on the server stays the same
    // for both screens, so the difference between them comes from the role alone.
    ChatScreen *member = openGroup(channel, QStringLiteral("member"), true);
    EXPECT_TRUE(member->restrictionBanner()->isVisible());
    EXPECT_EQ(member->restrictionBanner()->findChild<QLabel *>(QStringLiteral("restrictionText"))->text(),
        QStringLiteral("Только администраторы могут отправлять сообщения"));
    // For a member the composer is not built at all, rather than built and hidden, so code that
    // uses composer() has to allow for null.
    EXPECT_EQ(member->composer(), nullptr);

    ChatScreen *admin = openGroup(channel, QStringLiteral("admin"), true);
    EXPECT_FALSE(admin->restrictionBanner()->isVisible());
    ASSERT_NE(admin->composer(), nullptr);
    EXPECT_TRUE(admin->composer()->isVisible());
}

TEST_F(ChatScreenTest, TheAssistantAccountsChatShowsTheRestrictedBanner)
{
    // No block is set and no message stored: the peer's id alone brings up the banner.
    ChatScreen *screen = open({ .peerId = ChatProvider::systemAccountId, .title = QStringLiteral("AI") });
    EXPECT_TRUE(screen->restrictionBanner()->isVisible());
    EXPECT_EQ(screen->restrictionBanner()->findChild<QLabel *>(QStringLiteral("restrictionText"))->text(),
        QStringLiteral("Вы не можете отправлять сообщения этому пользователю"));
}

TEST_F(ChatScreenTest, BlockingThePeerSwapsTheComposerForTheBannerUntilAnAcceptedUnblock)
{
    TestChatState &state = TestChatState::of(server);
    // The block is on the server before the screen opens, so the screen has to learn of it while
    // loading.
    state.blocks[alice->id()].insert(bob->id());
    ChatScreen *screen = openWithBob();
    auto *text = screen->restrictionBanner()->findChild<QLabel *>(QStringLiteral("restrictionText"));
    EXPECT_TRUE(screen->restrictionBanner()->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("Вы заблокировали этого пользователя"));
    EXPECT_EQ(screen->composer(), nullptr);

    // With the refusal set, toggleBlock() reports false and the screen must stay as it was. An
    // interface that showed the composer before the server agreed would fail here.
    state.unblockRefused = true;
    EXPECT_FALSE(runTask(screen->chat().toggleBlock()));
    EXPECT_TRUE(screen->restrictionBanner()->isVisible());
    EXPECT_EQ(screen->composer(), nullptr);

    state.unblockRefused = false;
    EXPECT_TRUE(runTask(screen->chat().toggleBlock()));
    EXPECT_FALSE(screen->restrictionBanner()->isVisible());
    // The composer was null while the block held, so it is fetched again here and has to exist
    // before its visibility is read.
    ASSERT_NE(screen->composer(), nullptr);
    EXPECT_TRUE(screen->composer()->isVisible());
}

TEST_F(ChatScreenTest, AOneToOneChatLoadsNoTopicsNoRoomStateAndStartsNoPoll)
{
    ChatScreen *screen = openWithBob();
    // The timer pointer itself is null, so there is nothing that could start a poll later. The
    // request count at the end confirms that opening the chat did not ask for the room state even
    // once.
    EXPECT_EQ(screen->view().interactiveStateTimer, nullptr);
    EXPECT_FALSE(screen->topicBar().isVisible());
    EXPECT_FALSE(screen->roomBanner()->isVisible());
    EXPECT_FALSE(screen->restrictionBanner()->isVisible());
    ASSERT_NE(screen->composer(), nullptr);
    EXPECT_TRUE(screen->composer()->isVisible());
    EXPECT_TRUE(screen->messageList().isVisible());
    // isVisibleTo() asks whether the widget would show along with the screen. Whether the jump
    // control is currently offered is a separate state, held in scrollDownButton().view().
    EXPECT_TRUE(screen->scrollDownButton().isVisibleTo(screen));
    EXPECT_EQ(roomPolls(), 0);
}

TEST_F(ChatScreenTest, TheTopicBarShowsForAdminsOrWithTopicsAndATapNarrowsTheChat)
{
    TestGroups &groups = TestGroups::of(server);
    // The same group without topics is opened twice. A member gets no bar, while an admin gets one
    // because the create chip needs a place.
    const qint64 empty = groups.create(bob->id(), QStringLiteral("пусто"), { alice->id() });
    EXPECT_FALSE(openGroup(empty, QStringLiteral("member"))->topicBar().isVisible());

    ChatScreen *admin = openGroup(empty, QStringLiteral("admin"));
    ASSERT_TRUE(admin->topicBar().isVisible());
    EXPECT_EQ(
        chipTexts(admin), QStringList({ QStringLiteral("Общий чат"), QStringLiteral("+ Создать тему") }));

    // The route that follows must be in place before the screen opens, since opening is what loads
    // the topics.
    const qint64 group = groups.create(bob->id(), QStringLiteral("темы"), { alice->id() });
    // The server here keeps titles as they come: none at all, and blanks.
    server.route("GET", QStringLiteral("/groups/<id>/topics"), TestAccess::User, [](const TestRequest &) {
        // Three shapes of title: a normal one, an absent one and one of two spaces. They show that
        // the chip text is "# " plus the title as it came, with no trimming and no substitute.
        return TestResponse::json(QJsonArray { QJsonObject { { "id", 41 }, { "title", "Важное" } },
            QJsonObject { { "id", 42 } }, QJsonObject { { "id", 43 }, { "title", "  " } } });
    });
    ChatScreen *member = openGroup(group, QStringLiteral("member"));
    // open() waits for the message history, and the topics arrive by a request of their own, so
    // they need their own wait.
    ASSERT_TRUE(waitFor([&] { return member->view().topics.size() == 3; }));
    EXPECT_TRUE(member->topicBar().isVisible());
    const QStringList texts = chipTexts(member);
    // The general chip plus three topics makes four. This is an ASSERT because the lines below
    // index up to 3.
    ASSERT_EQ(texts.size(), 4) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts.at(1), QStringLiteral("# Важное"));
    EXPECT_EQ(texts.at(2), QStringLiteral("# "));
    // "# " followed by the two blanks of the title gives a hash and three spaces.
    EXPECT_EQ(texts.at(3), QStringLiteral("#   "));
    // Topics alone bring up the bar for a member, but not the chip that creates new ones.
    EXPECT_EQ(member->topicBar().findChild<QAbstractButton *>(QStringLiteral("createTopicChip")), nullptr);

    const qint64 important = member->view().topics.at(0).value(QLatin1String("id")).toInteger();
    // Chip 0 is the general chat, so chip 1 belongs to topics.at(0), whose id is 41. The tap has
    // to reach both the view's selection and the provider's filter, or the highlighted chip and
    // the listed messages would disagree.
    QTest::mouseClick(member->topicBar().chips().at(1), Qt::LeftButton);
    EXPECT_EQ(member->view().selectedTopicId, important);
    EXPECT_EQ(member->chat().topicId(), important);
    EXPECT_TRUE(member->topicBar().chips().at(1)->property("highlighted").toBool());
    QTest::mouseClick(member->topicBar().chips().at(0), Qt::LeftButton);
    // The general chat is the absence of a topic, nullopt, rather than an id of its own.
    EXPECT_EQ(member->chat().topicId(), std::nullopt);
    EXPECT_TRUE(member->topicBar().chips().at(0)->property("highlighted").toBool());
}

TEST_F(ChatScreenTest, TheRoomBannerFollowsThePollEveryTenSecondsAndANullStateChangesNothing)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 group = groups.create(bob->id(), QStringLiteral("комната"), { alice->id() });
    TestChatState &state = TestChatState::of(server);
    // Both activities are present at first, and the banner text expected below is the watch
    // party's, so that one takes precedence over the voice stage.
    state.interactiveStates[group] = QJsonObject { { "watch_party", QJsonObject { { "url", "x" } } },
        { "voice_stage", QJsonObject {} } };
    ChatScreen *screen = openGroup(group, QStringLiteral("member"));
    ASSERT_NE(screen->view().interactiveStateTimer, nullptr);
    auto *text = screen->roomBanner()->findChild<QLabel *>(QStringLiteral("roomBannerText"));
    // The clock has not moved yet, so this state comes from the request made on opening, not from
    // the timer.
    ASSERT_TRUE(waitFor([&] { return screen->roomBanner()->isVisible(); }));
    EXPECT_EQ(text->text(), QStringLiteral("Идет совместный просмотр (Watch Party)"));

    // Only the voice stage now: nothing changes before the next poll.
    state.interactiveStates[group]
        = QJsonObject { { "watch_party", QJsonValue::Null }, { "voice_stage", 1 } };
    // Taken after the opening request, so the polls below can be counted from it: one interval
    // later the count is before + 1, two intervals later before + 2.
    const int before = roomPolls();
    aliceClock->advance(ChatScreenView::kInteractivePollMs - 1);
    // A request sent too early might still be on its way. A full round trip to the server gives it
    // time to arrive and be counted before the check that nothing was sent.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(roomPolls(), before);
    // The last millisecond completes the interval and fires the poll. The null watch party now
    // counts as inactive, and the text changes to the voice stage.
    aliceClock->advance(1);
    ASSERT_TRUE(waitFor([&] { return text->text() == QStringLiteral("Активна Голосовая Трибуна"); }));

    // A null state leaves the banner as it was.
    state.interactiveStates[group] = QJsonValue::Null;
    aliceClock->advance(ChatScreenView::kInteractivePollMs);
    ASSERT_TRUE(waitFor([&] { return roomPolls() == before + 2; }));
    // The count shows only that the request reached the server. Without waiting for the client to
    // finish with the reply, the checks below could pass before the null state had been handled.
    ASSERT_TRUE(waitForApiIdle(alice->api()));
    EXPECT_TRUE(screen->view().voiceStageActive);
    EXPECT_TRUE(screen->roomBanner()->isVisible());
}

TEST_F(ChatScreenTest, TheSummaryButtonAsksTheAssistantShowsTheCardAndClosingBringsTheButtonBack)
{
    // With no messages there is no button, and calling summarize() directly must not reach the
    // assistant either: the server has recorded no context.
    ChatScreen *empty = openWithBob();
    EXPECT_EQ(empty->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize")), nullptr);
    runTask(empty->chat().summarize());
    EXPECT_TRUE(TestChatState::of(server).assistantContexts.isEmpty());
    navigator()->pop();

    put(bob->id(), alice->id(), QStringLiteral("привет"));
    put(alice->id(), bob->id(), QStringLiteral("как дела"));
    ChatScreen *screen = openWithBob();
    auto *summarize = screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize"));
    ASSERT_NE(summarize, nullptr);
    QTest::mouseClick(summarize, Qt::LeftButton);
    QLabel *text = nullptr;
    // The card is built once the reply arrives, so the label is looked up again on each try and
    // kept for the checks below.
    ASSERT_TRUE(waitFor([&] {
        text = screen->summaryArea()->findChild<QLabel *>(QStringLiteral("summaryText"));
        return text != nullptr;
    }));
    EXPECT_EQ(text->text(), QStringLiteral("Итог: 2 строк"));
    // The context is one line per message, oldest first, prefixed by who wrote it as seen by
    // alice: bob's line is the other party's, hers is "Я". Two messages give two lines, which the
    // test assistant echoes as the 2 in its summary.
    EXPECT_EQ(TestChatState::of(server).assistantContexts.value(0),
        QStringLiteral("Собеседник: привет\nЯ: как дела"));
    QTest::mouseClick(
        screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("closeSummary")), Qt::LeftButton);
    EXPECT_EQ(screen->chat().summary(), std::nullopt);
    EXPECT_NE(screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize")), nullptr);

    // A failing assistant becomes the summary's text.
    TestChatState::of(server).assistantFails = true;
    // A failure is not thrown away: summary() holds a value that begins with the error prefix, so
    // the user sees it in the same place. Only the prefix is compared.
    runTask(screen->chat().summarize());
    ASSERT_TRUE(screen->chat().summary().has_value());
    EXPECT_TRUE(screen->chat().summary()->startsWith(QStringLiteral("Ошибка генерации саммари: ")));
}

TEST_F(ChatScreenTest, RightClicksBesideThePillAndUnderTheHiddenJumpControlOpenTheMenuOfTheMessageThere)
{
    window->resize(900, 720);
    QList<qint64> ids;
    // Even numbers are alice's and odd ones bob's, so ids[15] is bob's, on the left, and ids[30]
    // is alice's newest. With 31 messages the list is long enough to scroll message 15 up to the
    // pill.
    for (int i = 0; i < 31; ++i) {
        const bool fromBob = i % 2 == 1;
        ids.append(put(fromBob ? bob->id() : alice->id(), fromBob ? alice->id() : bob->id(),
            QStringLiteral("сообщение %1").arg(i)));
    }
    ChatScreen *screen = openWithBob();
    auto *summarize = screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize"));
    ASSERT_NE(summarize, nullptr);
    ASSERT_TRUE(waitFor([&] { return summarize->isVisible(); }));
    const QRect pill = inWindow(summarize);

    // One of bob's messages, on the left, brought up into the pill's row.
    MessageList &list = screen->messageList();
    MessageListRows &rows = list.rows();
    // Adds up four offsets: the bubble in its line, the line in its row, the row in the viewport
    // and the viewport in the window. The row's place changes with scrolling, so the result must
    // be computed afresh after each move and not stored.
    const auto bubble = [&](qint64 id) {
        const int row = list.model().rowOfId(id);
        const MessageListDelegate::Geometry g = list.delegate().geometry(row, list.delegate().rowWidth());
        const QRect inLine = list.delegate().bubble(row).bubbleRect(g.line.width());
        return inWindow(rows.viewport(),
            inLine.translated(rows.visualRect(list.model().index(row)).topLeft() + g.line.topLeft()));
    };
    // Reports whether a message menu came up, then closes it and waits until the overlays are
    // gone. A sheet left open would take the next click.
    const auto rightClickOpensTheMenu = [&](QPoint at) {
        clickWindowAt(at, Qt::RightButton);
        const bool opened
            = waitFor([&] { return window->findChild<QWidget *>(QStringLiteral("messageMenuSheet")); });
        if (opened) {
            navigator()->pop();
            EXPECT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
        }
        return opened;
    };
    QScrollBar *scroll = rows.verticalScrollBar();
    // Raising the scroll value moves the content up by the same amount. If the bubble's centre is
    // at 400 and the pill's at 30, the value grows by 370. The scroll bar clamps to its range, so
    // the checks below confirm that the bubble really got there.
    scroll->setValue(scroll->value() + bubble(ids[15]).center().y() - pill.center().y());
    const QPoint besidePill(bubble(ids[15]).left() + 10, pill.center().y());
    // These three conditions give the click its meaning: the point is on the bubble, off the pill,
    // and still within the summary area that lies over the list. The area must therefore let
    // clicks through wherever the pill is not.
    ASSERT_TRUE(bubble(ids[15]).contains(besidePill));
    ASSERT_FALSE(pill.contains(besidePill));
    ASSERT_TRUE(inWindow(screen->summaryArea()).contains(besidePill));
    EXPECT_TRUE(rightClickOpensTheMenu(besidePill));

    // At the newest end, with nothing unread, the jump control is hidden:
    // alice's newest message in its corner takes the click.
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(waitFor([&] { return !screen->scrollDownButton().view().isVisible(); }));
    // The overlap of the newest bubble with the hidden control's rectangle. If it were empty, the
    // click would prove nothing about the control.
    const QRect underJump = bubble(ids[30]) & inWindow(&screen->scrollDownButton());
    ASSERT_FALSE(underJump.isEmpty());
    EXPECT_TRUE(rightClickOpensTheMenu(underJump.center()));

    // The pill itself still takes its click.
    clickWindowAt(pill.center());
    EXPECT_TRUE(waitFor([&] { return screen->chat().summary().has_value(); }));
}

TEST_F(ChatScreenTest, WithAMessageSelectedTheSelectionBarTakesItsClicksAndThePillMovesBelowIt)
{
    qint64 first = 0;
    ChatScreen *screen = openWithAGreeting(first);
    MessageList &list = screen->messageList();
    QWidget &bar = list.selectionBar();
    // Waits for the settled layout, with the bar at the top and the pill clear of it, because the
    // clicks below use positions read at that moment. The non-empty check keeps a hidden pill from
    // counting as clear.
    const auto select = [&] {
        list.view().startSelection(first);
        return waitFor([&] {
            return bar.isVisible() && bar.y() == 0 && !pillShown(screen).isEmpty()
                && !inWindow(&bar).intersects(pillShown(screen));
        });
    };

    ASSERT_TRUE(select());
    auto *copy = bar.findChild<QWidget *>(QStringLiteral("copySelection"));
    ASSERT_NE(copy, nullptr);
    clickWindowAt(inWindow(copy).center());
    // Even a single message is copied with its sender in brackets. Copying also ends the
    // selection, which is why select() runs again before the close button is tried.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[Участник]: привет"));
    EXPECT_TRUE(waitFor([&] { return !list.view().selectionMode(); }));

    ASSERT_TRUE(select());
    clickWindowAt(inWindow(bar.findChild<QWidget *>(QStringLiteral("closeSelection"))).center());
    EXPECT_TRUE(waitFor([&] { return !list.view().selectionMode(); }));
    // The pill goes back to the top.
    EXPECT_TRUE(waitFor([&] { return screen->summaryArea()->y() == 0; }));
}

TEST_F(ChatScreenTest, TheFirstDaySeparatorLiesClearOfThePillAsAButtonAsACardAndWhileSelecting)
{
    qint64 first = 0;
    ChatScreen *screen = openWithAGreeting(first);
    MessageList &list = screen->messageList();
    MessageListRows &rows = list.rows();
    // Two messages make exactly two rows: the day separator is drawn inside row 0 rather than
    // being a row of its own, so its place is found through dayChip(0).
    ASSERT_EQ(list.model().rowCount(), 2);
    // Scrolls to the top on every call before measuring. The room left above the first message
    // varies with what the summary area shows, and only at the top is the separator closest to it.
    const auto chip = [&] {
        rows.verticalScrollBar()->setValue(0);
        return inWindow(rows.viewport(),
            list.delegate().dayChip(0).translated(rows.visualRect(list.model().index(0)).topLeft()));
    };
    // Both rectangles must be non-empty, since a pill or separator that is not there would
    // trivially not overlap.
    const auto clear = [&] {
        const QRect pill = pillShown(screen);
        return !pill.isEmpty() && !chip().isEmpty() && !chip().intersects(pill);
    };

    EXPECT_TRUE(waitFor(clear)) << "the button";
    QTest::mouseClick(
        screen->summaryArea()->findChild<QAbstractButton *>(QStringLiteral("summarize")), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return screen->summaryArea()->findChild<QLabel *>(QStringLiteral("summaryText")); }));
    EXPECT_TRUE(waitFor(clear)) << "the card";
    list.view().startSelection(first);
    // While selecting there are two things to stay clear of, the bar and the card that is still
    // open from the step before.
    EXPECT_TRUE(waitFor([&] {
        return list.selectionBar().isVisible() && clear()
            && !chip().intersects(inWindow(&list.selectionBar()));
    })) << "selecting";
}

TEST_F(ChatScreenTest, TheEscalationBannerHandsTheChatBackToTheAssistant)
{
    // Escalations are stored per user and name the peer, so this entry concerns alice's chat with
    // bob. It is set before opening because the banner is expected as soon as the screen has
    // loaded.
    TestChatState::of(server).escalations[alice->id()]
        = QJsonArray { QJsonObject { { "peer_id", bob->id() } } };
    ChatScreen *screen = openWithBob();
    ASSERT_TRUE(screen->escalationBanner()->isVisible());
    QTest::mouseClick(
        screen->escalationBanner()->findChild<QAbstractButton *>(QStringLiteral("resolveEscalation")),
        Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->escalationBanner()->isVisible(); }));
    // The hidden banner alone could be a local change; the emptied list shows that the server was
    // told.
    EXPECT_TRUE(TestChatState::of(server).escalations.value(alice->id()).isEmpty());
}

TEST_F(ChatScreenTest, TheWallpaperLuminanceFollowsAPictureAPlainColourAndKeepsItWhenTheFileIsGone)
{
    AppSettingsProvider &settings = alice->context->appSettings();
    runTask(settings.update({ .chatWallpaper = QColor(Qt::white) }));
    ChatScreen *screen = openWithBob();
    // White has a relative luminance of 1, and so bright a background gets no overlay.
    ASSERT_TRUE(waitFor([&] { return screen->view().wallpaperLuminance > 0.99; }));
    EXPECT_EQ(screen->wallpaperOverlayOpacity(), 0);

    // A picture half black, half a dark red: the average pixel decides.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wall.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The right half is painted (200, 0, 0) over black, so the average pixel is (100, 0, 0). By
    // the usual sRGB formula its luminance is about 0.027, while averaging the luminances of the
    // two halves would give about 0.061, outside the 0.01 tolerance used below.
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            picture.setPixel(x, y, qRgb(200, 0, 0));
    ASSERT_TRUE(picture.save(path));
    runTask(settings.update({ .chatWallpaperPath = path }));
    // The white colour is still in the settings, so the fall below 0.2 also shows that a picture
    // takes precedence over the plain colour.
    ASSERT_TRUE(waitFor([&] { return screen->view().wallpaperLuminance < 0.2; }));
    EXPECT_NEAR(
        screen->view().wallpaperLuminance, relativeLuminance(QColor(100, 0, 0)), 0.01);
    EXPECT_DOUBLE_EQ(screen->wallpaperOverlayOpacity(), 0.05);

    // The file goes: another change keeps the last luminance.
    const double kept = screen->view().wallpaperLuminance;
    ASSERT_TRUE(QFile::remove(path));
    // The picture's path stays set, so the analysis this change starts finds no file. It must
    // neither reset the value nor fall back to the black just chosen, whose luminance is 0.
    runTask(settings.update({ .chatWallpaper = QColor(Qt::black) }));
    ASSERT_TRUE(waitUntil([&] { return !screen->view().isAnalyzingWallpaper; }));
    EXPECT_FALSE(screen->view().isAnalyzingWallpaper);
    EXPECT_DOUBLE_EQ(screen->view().wallpaperLuminance, kept);
}

TEST_F(ChatScreenTest, TheBackgroundFollowsEachNewPictureOnceItHasBeenPainted)
{
    AppSettingsProvider &settings = alice->context->appSettings();
    ChatScreen *screen = openWithBob();
    QTemporaryDir dir;
    // Saves a one-colour picture under its own name, makes it the wallpaper and returns a pixel of
    // the rendered screen. The grab forces a paint, so the red picture has already been drawn when
    // blue replaces it, and a background cached from the first would show up in the second result.
    const auto backgroundWith = [&](const QString &name, QColor colour) {
        const QString path = dir.filePath(name);
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path));
        runTask(settings.update({ .chatWallpaperPath = path }));
        EXPECT_TRUE(waitFor([&] { return !screen->view().isAnalyzingWallpaper; }));
        // A point 3 pixels from the left edge and three fifths down, in an empty chat, shows
        // background rather than a control. The bounds below ask for a clear red or blue, not an
        // exact shade.
        return QColor(screen->grab().toImage().pixel(3, screen->height() * 3 / 5));
    };
    const QColor red = backgroundWith(QStringLiteral("red.png"), Qt::red);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.blue(), 60);
    const QColor blue = backgroundWith(QStringLiteral("blue.png"), Qt::blue);
    EXPECT_GT(blue.blue(), 150);
    EXPECT_LT(blue.red(), 60);
}

TEST_F(ChatScreenTest, ASecondSettingsChangeWhileAnAnalysisRunsIsIgnored)
{
    AppSettingsProvider &settings = alice->context->appSettings();
    ChatScreen *screen = openWithBob();
    // Opening the screen may have started an analysis of its own. It has to end first, or the
    // change emitted below would be the one that gets dropped.
    ASSERT_TRUE(waitFor([&] { return !screen->view().isAnalyzingWallpaper; }));
    const double standard
        = relativeLuminance(QColor::fromRgba(AppSettingsProvider::kDefaultChatWallpaper));
    EXPECT_DOUBLE_EQ(screen->view().wallpaperLuminance, standard);
    // Two changes in one turn of the event loop: the first starts a run over
    // the standard colour, the second (to white) finds it running and is
    // dropped.
    Q_EMIT settings.changed();
    // The flag has to be up as soon as the signal returns, since it is what makes the next change
    // be ignored.
    ASSERT_TRUE(screen->view().isAnalyzingWallpaper);
    runTask(settings.update({ .chatWallpaper = QColor(Qt::white) }));
    ASSERT_TRUE(waitFor([&] { return !screen->view().isAnalyzingWallpaper; }));
    // Lets anything still queued run first, so that a late second analysis would be noticed by the
    // check that follows.
    ASSERT_TRUE(waitForPosted());
    EXPECT_DOUBLE_EQ(screen->view().wallpaperLuminance, standard);
    // The next change is analysed again.
    Q_EMIT settings.changed();
    // This signal carries no new value, yet the luminance becomes white's. The dropped change had
    // been stored in the settings; only its analysis was skipped.
    ASSERT_TRUE(waitFor([&] { return screen->view().wallpaperLuminance > 0.99; }));
}

TEST_F(ChatScreenTest, TwoDroppedFilesBecomeTwoUploadsAndTwoMessagesTheMovAsAVideo)
{
    ChatScreen *screen = openWithBob();
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("заметки.txt"));
    // The capital letters matter: the extension has to be recognised as a video whatever its case.
    const QString clip = dir.filePath(QStringLiteral("Clip.MOV"));
    for (const QString &path : { notes, clip }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data of " + path.toUtf8());
    }
    // The drag events keep only a pointer to this data, so it must outlive them all.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(notes), QUrl::fromLocalFile(clip) });
    const QPoint at = screen->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(screen->view().isDraggingFiles);
    EXPECT_TRUE(screen->dropOverlay()->isVisible());
    // Leaving must take the overlay away without sending anything. The drag then enters again, so
    // that the drop follows an enter as in a real drag.
    QDragLeaveEvent leave;
    QApplication::sendEvent(screen, &leave);
    EXPECT_FALSE(screen->dropOverlay()->isVisible());
    QApplication::sendEvent(screen, &enter);

    // Counted before the drop, so that only the uploads it causes are measured: one per file, two
    // in all.
    const int uploads = server.requestCount(QStringLiteral("/upload"));
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen, &drop);
    EXPECT_FALSE(screen->dropOverlay()->isVisible());
    ASSERT_TRUE(
        waitFor([&] { return TestMessages::of(server).between(alice->id(), bob->id()).size() == 2; }));
    // Both messages can be on the server while the client is still finishing the last send, so the
    // test waits for it to go idle as well.
    ASSERT_TRUE(waitFor([&] { return !screen->chat().busy(); }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/upload")), uploads + 2);
    const QList<QJsonObject> sent = TestMessages::of(server).between(alice->id(), bob->id());
    // The messages follow the order of the dropped URLs: the text file first, as a plain file,
    // then the clip.
    EXPECT_EQ(sent.at(0).value(QLatin1String("message_type")).toString(), QStringLiteral("file"));
    EXPECT_EQ(sent.at(1).value(QLatin1String("message_type")).toString(), QStringLiteral("video"));
}

} // namespace
