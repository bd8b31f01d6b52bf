// The pinned bar with its sheet and the jump control, on screen and
// offscreen, against the local test server, with real clicks.
#include "conversation/chat_provider.h"
#include "conversation/chat_scroll_controller.h"
#include "conversation/scroll_down_button_view.h"
#include "conversation/ui/message_list_fixture.h"
#include "conversation/ui/pinned_message_bar.h"
#include "conversation/ui/scroll_down_button.h"
#include "core/ui/navigation/navigator.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class PinnedBarAndJumpTest : public MessageListFixture
{
protected:
    // Alice's clock moves by hand, from the machine's now: the chat's jumps
    // to the newest end come a delay after they are asked for.
    PinnedBarAndJumpTest() { aliceOnFakeClock = true; }
    void SetUp() override
    {
        MessageListFixture::SetUp();
        aliceClock->setNow(QDateTime::currentDateTimeUtc());
    }

    // Alice's chat with bob on a page: the pinned bar at the top, fed on
    // every change as the chat screen does, the jump control at the bottom.
    void open()
    {
        load();
        if (HasFatalFailure())
            return;
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        addPinnedBar(column, page);
        column->addStretch();
        button = new ScrollDownButton(chat.get(), page);
        button->setAnimationsEnabled(false);
        column->addWidget(button, 0, Qt::AlignRight);
        navigator()->push(page);
        ASSERT_TRUE(waitUntil([&] { return navigator()->top() == page && !isAnimating(); }));
    }

    void tapButton()
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(0, 12));
    }
};

TEST_F(PinnedBarAndJumpTest, WithoutPinnedMessagesTheBarTakesNoRoomAndOneShowsOneOfOne)
{
    const qint64 id = putId(bob->id(), QStringLiteral("pin me"));
    open();
    ASSERT_TRUE(alice->connect());
    EXPECT_EQ(bar->height(), 0);
    EXPECT_FALSE(bar->isVisible());
    runTask(chat->togglePin(id, false));
    ASSERT_TRUE(waitFor([&] { return bar->view().count() == 1; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), PinnedMessageBar::kHeight);
    EXPECT_EQ(bar->title(), QStringLiteral("Закреплённое сообщение (1/1)"));
    EXPECT_FALSE(child(QStringLiteral("previousPinned"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("nextPinned"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("allPinned"))->isVisible());
}

TEST_F(PinnedBarAndJumpTest, TheBarWrapsTheSheetUnpinsAndTheBarClampsToTheNewLast)
{
    const QList<qint64> pinned = putPinned();
    const qint64 secret = pinned.last();
    open();
    ASSERT_TRUE(alice->connect());
    ASSERT_EQ(bar->view().count(), 4);
    stepPastTheFirstPinnedAndBack();
    EXPECT_TRUE(screenshot(QStringLiteral("pinned_bar_light.png")));

    // The sheet lists all four, the teaser in place of the one-time text.
    QWidget *list = openPinnedSheet();
    ASSERT_TRUE(list);
    EXPECT_EQ(pinnedTexts(list),
        (QStringList { QStringLiteral("pinned 0"), QStringLiteral("pinned 1"), QStringLiteral("pinned 2"),
            QStringLiteral("Нажмите, чтобы прочитать") }));
    EXPECT_TRUE(screenshot(QStringLiteral("pinned_sheet_light.png")));
    ASSERT_NO_FATAL_FAILURE(unpinTheLast(list, secret));
    // Unpinning closes the sheet.
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));

    // A tap on the text scrolls the list to the shown message; an entry of
    // the sheet to its own.
    QSignalSpy scrolled(&chat->scrollController(), &ChatScrollController::scrollToIndexRequested);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->textArea().center());
    ASSERT_EQ(scrolled.size(), 1);
    EXPECT_EQ(scrolled[0][0].toInt(), 1);
    EXPECT_EQ(scrolled[0][1].toInt(), ChatProvider::kScrollToMessageMs);
    QWidget *again = openPinnedSheet();
    ASSERT_TRUE(again);
    QTest::mouseClick(
        again->findChildren<QAbstractButton *>(QStringLiteral("pinnedEntry")).first(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return scrolled.size() == 2; }));
    EXPECT_EQ(scrolled[1][0].toInt(), 3);
    EXPECT_EQ(TestMessages::of(server).find(pinned[0])->value("is_pinned").toInt(), 1);
}

TEST_F(PinnedBarAndJumpTest, PicturesOfTheBarAndItsSheetInTheDarkTheme)
{
    applyDefaultTheme(Brightness::dark);
    openWindow();
    putId(bob->id(),
        QStringLiteral("Встреча в пятницу в 18:00, не забудьте принести документы и ноутбук, "
                       "мы обсудим план на следующий квартал."),
        { { "is_pinned", 1 } });
    putId(alice->id(), QStringLiteral("Адрес: ул. Ленина, 1"), { { "is_pinned", 1 } });
    open();
    EXPECT_TRUE(screenshot(QStringLiteral("pinned_bar_dark.png")));
    ASSERT_TRUE(openPinnedSheet());
    EXPECT_TRUE(screenshot(QStringLiteral("pinned_sheet_dark.png")));
    navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
}

TEST_F(PinnedBarAndJumpTest, TheJumpControlShowsAwayFromTheNewestEndOrWithUnreadAndJumps)
{
    for (int i = 0; i < 5; ++i)
        putId(i % 2 ? bob->id() : alice->id(), QStringLiteral("старое %1").arg(i));
    open();
    ChatScrollController &scroll = chat->scrollController();
    scroll.setPosition(0, 3000);
    // The open's own jump to the newest end is through.
    aliceClock->advance(ChatProvider::kScrollDelayMs);
    EXPECT_FALSE(button->view().isVisible());
    EXPECT_EQ(button->shown(), 0);
    // A click on the hidden control does nothing.
    QSignalSpy jumps(&scroll, &ChatScrollController::jumpToNewestRequested);
    tapButton();
    aliceClock->advance(ChatProvider::kScrollDelayMs);
    EXPECT_EQ(jumps.size(), 0);

    // Far back in history it shows and goes to the newest end.
    scroll.setPosition(2990, 3000);
    EXPECT_TRUE(button->view().isVisible());
    EXPECT_EQ(button->shown(), 1);
    tapButton();
    aliceClock->advance(ChatProvider::kScrollDelayMs);
    ASSERT_EQ(jumps.size(), 1);

    // With unread messages it shows at the newest end too, with the count.
    scroll.setPosition(0, 3000);
    QList<qint64> unread;
    for (int i = 0; i < 100; ++i)
        unread.append(putId(bob->id(), QStringLiteral("unread %1").arg(i), { { "is_read", 0 } }));
    for (int i = 0; i < 99; ++i)
        chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(unread[i])));
    EXPECT_TRUE(button->view().isVisible());
    EXPECT_EQ(button->badgeText(), QStringLiteral("99"));
    chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(unread[99])));
    EXPECT_EQ(button->badgeText(), QStringLiteral("99+"));
    EXPECT_TRUE(screenshot(QStringLiteral("jump_control_light.png")));
    // Each live message's own jump to the newest end lands.
    aliceClock->advance(ChatProvider::kScrollDelayMs);

    // The tap aims at the first unread message: item n - 1 - i of the reversed list.
    QSignalSpy centred(&scroll, &ChatScrollController::scrollToIndexRequested);
    tapButton();
    ASSERT_EQ(centred.size(), 1);
    EXPECT_EQ(centred[0][0].toInt(), 99);
    EXPECT_EQ(centred[0][1].toInt(), ScrollDownButtonView::kJumpMs);

    // With the in-chat search open it counts them all but jumps only among
    // the visible ones: with none unread there, to the newest end.
    chat->toggleSearch();
    chat->setSearchQuery(QStringLiteral("старое"));
    EXPECT_EQ(button->view().unreadCount(), 100);
    jumps.clear();
    tapButton();
    aliceClock->advance(ChatProvider::kScrollDelayMs);
    EXPECT_EQ(jumps.size(), 1);
    EXPECT_EQ(centred.size(), 1);
}

} // namespace
