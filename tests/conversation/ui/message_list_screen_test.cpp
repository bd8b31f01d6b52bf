// The message list on screen, offscreen, against the local test server: real
// clicks, right clicks and presses held for the platform's interval on the
// painted rows; the menu sheet, the selection bar, the delete dialog, the
// jump control and the pinned bar; and pictures of each.
#include "conversation/chat_provider.h"
#include "conversation/chat_scroll_controller.h"
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/scroll_down_button_view.h"
#include "conversation/ui/bubbles/message_bubble.h"
#include "conversation/ui/message_list.h"
#include "conversation/ui/message_list_delegate.h"
#include "conversation/ui/message_list_fixture.h"
#include "conversation/ui/message_list_rows.h"
#include "conversation/ui/message_list_selection_bar.h"
#include "conversation/ui/pinned_message_bar.h"
#include "conversation/ui/scroll_down_button.h"
#include "core/ui/navigation/navigator.h"
#include "richtext/rich_text_controller.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "support/default_theme.h"
#include "support/server_round_trip.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

namespace {

class MessageListScreenTest : public MessageListFixture
{
protected:
    void SetUp() override
    {
        MessageListFixture::SetUp();
        window->resize(900, 720);
    }

    // Alice's chat on a page: the pinned bar over the list, the jump
    // control in the list's corner; every animation at 0 ms.
    void open(ChatProviderOptions options = {}, qint64 peer = 0)
    {
        load(options, peer);
        if (HasFatalFailure())
            return;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("chatPage"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        addPinnedBar(column, page);
        list = new MessageList(*alice->context, *chat, page);
        list->setAnimationsEnabled(false);
        column->addWidget(list, 1);
        button = new ScrollDownButton(chat.get(), list);
        button->setAnimationsEnabled(false);
        navigator()->push(page);
        // The load's jump to the newest end comes kScrollDelayMs after it
        // finished: a test that scrolls before it lands would be scrolled back.
        ASSERT_TRUE(waitFor([&] { return !chat->scrollPending(); }));
        placeButton();
    }

    void placeButton()
    {
        const QSize size = button->sizeHint();
        button->setGeometry(list->width() - size.width() - 16, list->height() - size.height() - 16,
            size.width(), size.height());
        button->raise();
    }

    MessageListRows &rows() const { return list->rows(); }

    // Texts of two or three lines from both sides, `count` of them.
    void putLongTexts(int count)
    {
        for (int i = 0; i < count; ++i)
            putId(i % 2 ? bob->id() : alice->id(),
                QStringLiteral(
                    "message %1, long enough to take a second line in a bubble of its width, or a third "
                    "one when the window is narrow")
                    .arg(i));
    }

    // Rows above the viewport, within this many viewports, not measured yet.
    int unmeasuredWithin(int viewports) const
    {
        const int height = rows().viewport()->height();
        int count = 0;
        for (int row = 0; row < list->model().rowCount(); ++row) {
            const QRect rect = rows().visualRect(list->model().index(row));
            if (rect.bottom() > -viewports * height && rect.top() < 0 && !list->delegate().isMeasured(row))
                ++count;
        }
        return count;
    }
    int rowOf(qint64 id) const { return list->model().rowOfId(id); }

    // The middle of the bubble of a row, in the viewport, scrolled into view.
    QPoint bubblePoint(int row)
    {
        const QModelIndex index = list->model().index(row);
        rows().scrollTo(index);
        const QRect rect = rows().visualRect(index);
        const MessageListDelegate::Geometry g = list->delegate().geometry(row, list->delegate().rowWidth());
        MessageBubble &bubble = list->delegate().bubble(row);
        const QRect inLine = bubble.bubbleRect(g.line.width());
        return rect.topLeft() + g.line.topLeft() + QPoint(inLine.left() + 12, inLine.bottom() - 6);
    }

    // The middle of the first inner control of this kind in a row's bubble,
    // in the viewport; (-1, -1) when it has none.
    QPoint controlPoint(int row, BubbleControl::Kind kind)
    {
        const QModelIndex index = list->model().index(row);
        rows().scrollTo(index);
        const QRect rect = rows().visualRect(index);
        const MessageListDelegate::Geometry g = list->delegate().geometry(row, list->delegate().rowWidth());
        MessageBubble &bubble = list->delegate().bubble(row);
        const QRect area = bubble.bubbleRect(g.line.width());
        for (int y = area.top(); y <= area.bottom(); y += 3) {
            for (int x = area.left(); x <= area.right(); x += 3) {
                const BubbleControl control = bubble.controlAt(QPoint(x, y), g.line.width());
                if (control.kind == kind)
                    return rect.topLeft() + g.line.topLeft() + control.rect.center();
            }
        }
        return { -1, -1 };
    }

    void click(qint64 id, Qt::MouseButton buttonPressed = Qt::LeftButton)
    {
        QTest::mouseClick(rows().viewport(), buttonPressed, {}, bubblePoint(rowOf(id)));
    }

    // The selection check box of a message's row (selection mode).
    void tick(qint64 id)
    {
        const int row = rowOf(id);
        rows().scrollTo(list->model().index(row));
        const QRect rect = rows().visualRect(list->model().index(row));
        const QRect box = list->delegate().geometry(row, list->delegate().rowWidth()).checkBox;
        ASSERT_FALSE(box.isNull());
        QTest::mouseClick(rows().viewport(), Qt::LeftButton, {}, rect.topLeft() + box.center());
    }

    void hold(qint64 id)
    {
        const QPoint at = bubblePoint(rowOf(id));
        QTest::mousePress(rows().viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
        QTest::mouseRelease(rows().viewport(), Qt::LeftButton, {}, at);
    }

    // The sheet's items, "reactions" for the row of seven.
    QStringList menu() const
    {
        QStringList items;
        if (!sheet())
            return items;
        if (sheet()->findChildren<QPushButton *>(QStringLiteral("reaction")).size() == 7)
            items.append(QStringLiteral("reactions"));
        for (QPushButton *item : sheet()->findChildren<QPushButton *>(QStringLiteral("menuItem")))
            items.append(item->accessibleName());
        return items;
    }

    void choose(const QString &item)
    {
        ASSERT_NE(sheet(), nullptr);
        for (QPushButton *button : sheet()->findChildren<QPushButton *>()) {
            if (button->accessibleName() == item) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no item " << item.toStdString();
    }

    QStringList textsListed() const
    {
        QStringList out;
        for (const ChatMessage &message : chat->messageList())
            out.append(message.text());
        return out;
    }

    MessageList *list = nullptr;
};

TEST_F(MessageListScreenTest, ARightClickOffersTheMenuThatFitsEachMessage)
{
    const qint64 own = putId(alice->id(), QStringLiteral("mine"));
    const qint64 other = putId(bob->id(), QStringLiteral("theirs"));
    const qint64 poll = putId(alice->id(), QStringLiteral("Опрос: когда?"),
        { { "message_type", "poll" },
            { "poll_data",
                QJsonObject { { "question", "когда?" },
                    { "options", QJsonArray { QJsonObject { { "id", 0 }, { "text", "сейчас" } } } } } } });
    open();
    ASSERT_TRUE(alice->connect());
    // A failed send stays listed with a local id.
    server.answerWith(QStringLiteral("/send_message"), 500, "{}", 1);
    chat->composer().typeText(QStringLiteral("local"));
    chat->sendMessage();
    ASSERT_TRUE(waitFor([&] { return chat->messageList().last().status() == QStringLiteral("error"); }));
    const qint64 local = *chat->messageList().last().id();

    const QString reactions = QStringLiteral("reactions"), reply = QStringLiteral("Ответить"),
                  edit = QStringLiteral("Редактировать"), copy = QStringLiteral("Копировать текст"),
                  pin = QStringLiteral("Закрепить сообщение"), select = QStringLiteral("Выбрать несколько"),
                  remove = QStringLiteral("Удалить сообщение");
    const struct
    {
        const char *name;
        qint64 id;
        QStringList items;
    } cases[] = {
        { "own", own, { reactions, reply, edit, copy, pin, select, remove } },
        { "other's", other, { reactions, reply, copy, pin, select, remove } },
        { "local", local, { reactions, reply, copy, select } },
        { "own poll", poll, { reactions, reply, copy, pin, select, remove } },
    };
    for (const auto &c : cases) {
        click(c.id, Qt::RightButton);
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; })) << c.name;
        EXPECT_EQ(menu(), c.items) << c.name;
        if (c.id == own)
            screenshot(QStringLiteral("message_list_menu_light.png"));
        navigator()->pop();
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    }

    // A press held for the platform's interval opens it too; a plain click
    // outside selection mode does nothing.
    hold(other);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    click(other);
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(MessageListScreenTest, TheMenusActionsReactReplyEditCopyAndPin)
{
    const qint64 own = putId(alice->id(), QStringLiteral("my words"), { { "rich_text", "not a delta" } });
    const qint64 other = putId(bob->id(), QStringLiteral("their words"));
    open();
    ASSERT_TRUE(alice->connect());

    // A reaction is posted; its chip comes with the "reaction" frame.
    click(other, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("👍"));
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/react_message")) == 1; }));
    ASSERT_TRUE(waitFor([&] { return !list->model().row(rowOf(other)).message.reactions().isEmpty(); }));
    EXPECT_EQ(sheet(), nullptr);

    click(other, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Ответить"));
    ASSERT_TRUE(waitFor([&] { return chat->replyTarget().has_value(); }));
    EXPECT_EQ(chat->replyTarget()->id(), other);

    // An unreadable delta edits the plain text, the cursor at the start.
    click(own, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Редактировать"));
    ASSERT_TRUE(waitFor([&] { return chat->editTarget().has_value(); }));
    EXPECT_FALSE(chat->replyTarget());
    EXPECT_EQ(chat->composer().plainText().trimmed(), QStringLiteral("my words"));
    EXPECT_EQ(chat->composer().selection().start(), 0);

    QGuiApplication::clipboard()->clear();
    click(other, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Копировать текст"));
    ASSERT_TRUE(
        waitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("their words"); }));
    ASSERT_TRUE(waitFor([&] { return navigator()->currentSnackBar() != nullptr; }));

    // Pinned from the menu, it shows in the bar once the frame comes.
    EXPECT_FALSE(bar->isVisible());
    click(other, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Закрепить сообщение"));
    ASSERT_TRUE(waitFor([&] { return bar->view().count() == 1; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->title(), QStringLiteral("Закреплённое сообщение (1/1)"));
    EXPECT_FALSE(child(QStringLiteral("previousPinned"))->isVisible());
    click(other, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(menu().contains(QStringLiteral("Открепить сообщение")));
    navigator()->pop();
}

TEST_F(MessageListScreenTest, SelectingCopyingAndDeletingSeveralMessages)
{
    const qint64 first = putId(alice->id(), QStringLiteral("first"));
    const qint64 second = putId(bob->id(), QStringLiteral("second"));
    const qint64 secret = putId(bob->id(), QStringLiteral("burn after reading"), { { "is_one_time", 1 } });
    const qint64 fourth = putId(alice->id(), QStringLiteral("fourth"));
    open();

    click(fourth, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Выбрать несколько"));
    ASSERT_TRUE(waitFor([&] { return list->view().selectionMode(); }));
    EXPECT_TRUE(list->selectionBar().isVisible());
    EXPECT_EQ(list->selectionBar().countText(), QStringLiteral("Выбрано: 1"));

    // Taps and check boxes select now; deselecting the last leaves selection mode.
    click(first);
    EXPECT_EQ(list->selectionBar().countText(), QStringLiteral("Выбрано: 2"));
    tick(second);
    EXPECT_EQ(list->view().selectedIds(), (QSet<qint64> { first, second, fourth }));
    tick(second);
    click(first);
    click(fourth);
    EXPECT_FALSE(list->view().selectionMode());
    EXPECT_FALSE(list->selectionBar().isVisible());

    // Selected out of order, copied in list order; a one-time message (whose
    // bubble takes no taps: they open its reader) is ticked by its box and
    // gives its teaser.
    click(fourth, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Выбрать несколько"));
    ASSERT_TRUE(waitFor([&] { return list->view().selectionMode(); }));
    tick(secret);
    click(first);
    screenshot(QStringLiteral("message_list_selection_light.png"));
    QTest::mouseClick(child(QStringLiteral("copySelection")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("[alice]: first\n[bob]: Нажмите, чтобы прочитать\n[alice]: fourth"));
    EXPECT_FALSE(list->view().selectionMode());

    // The dialog's "Отмена" keeps the selection; "Удалить" deletes and refreshes.
    click(second, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    choose(QStringLiteral("Выбрать несколько"));
    ASSERT_TRUE(waitFor([&] { return list->view().selectionMode(); }));
    click(first);
    QTest::mouseClick(child(QStringLiteral("deleteSelection")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return child<QWidget>(QStringLiteral("deleteMessagesDialog")) != nullptr; }));
    const QLabel *question = nullptr;
    for (QLabel *label : child<QWidget>(QStringLiteral("deleteMessagesDialog"))->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("Вы действительно")))
            question = label;
    }
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(
        question->text(), QStringLiteral("Вы действительно хотите удалить выбранные сообщения (2 шт.)?"));
    QTest::mouseClick(child(QStringLiteral("cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_EQ(list->view().selectedIds(), (QSet<qint64> { first, second }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/delete_message")), 0);

    click(second);
    QTest::mouseClick(child(QStringLiteral("deleteSelection")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return child(QStringLiteral("delete")) != nullptr; }));
    QTest::mouseClick(child(QStringLiteral("delete")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rowOf(first) < 0 && !chat->busy(); }));
    EXPECT_EQ(TestMessages::of(server).find(first), nullptr);
    EXPECT_EQ(textsListed(),
        (QStringList {
            QStringLiteral("second"), QStringLiteral("burn after reading"), QStringLiteral("fourth") }));
    EXPECT_FALSE(list->view().selectionMode());
}

TEST_F(MessageListScreenTest, AQuoteInsideABubbleTakesTheClickBeforeTheSelection)
{
    const qint64 quoted = putId(bob->id(), QStringLiteral("the question"));
    for (int i = 0; i < 20; ++i)
        putId(i % 2 ? bob->id() : alice->id(), QStringLiteral("between %1").arg(i));
    const qint64 answer = putId(alice->id(), QStringLiteral("the answer"), { { "reply_to_id", quoted } });
    open();
    const QPoint quote = controlPoint(rowOf(answer), BubbleControl::Kind::quote);
    ASSERT_GE(quote.x(), 0);
    QSignalSpy scrolled(&chat->scrollController(), &ChatScrollController::scrollToIndexRequested);
    QTest::mouseClick(rows().viewport(), Qt::LeftButton, {}, quote);
    ASSERT_EQ(scrolled.size(), 1);
    // Centred at once (animations are off): the quoted message is row 0.
    EXPECT_EQ(scrolled[0][0].toInt(), list->model().rowCount() - 1);
    EXPECT_EQ(scrolled[0][1].toInt(), ChatProvider::kScrollToMessageMs);

    // In selection mode the quote still comes first; the rest of the bubble selects.
    list->view().startSelection(quoted);
    const QPoint again = controlPoint(rowOf(answer), BubbleControl::Kind::quote);
    QTest::mouseClick(rows().viewport(), Qt::LeftButton, {}, again);
    EXPECT_EQ(scrolled.size(), 2);
    EXPECT_EQ(list->view().selectedIds(), QSet<qint64> { quoted });
    click(answer);
    EXPECT_EQ(list->view().selectedIds(), (QSet<qint64> { quoted, answer }));
}

TEST_F(MessageListScreenTest, ChannelPostsAreReportedOnceEachAsTheyShow)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 channel = groups.create(bob->id(), QStringLiteral("news"), { alice->id() });
    groups.setChannel(channel, true);
    QList<qint64> posts;
    for (int i = 0; i < 3; ++i)
        posts.append(putId(bob->id(), QStringLiteral("post %1").arg(i), { { "group_id", channel } }));
    ChatProviderOptions options;
    options.groupId = channel;
    options.isChannel = true;
    open(options);
    ASSERT_TRUE(
        waitFor([&] { return TestMessages::of(server).find(posts[2])->value("views").toInt() == 1; }));
    for (int i = 0; i < 5; ++i) {
        rows().viewport()->repaint();
        ASSERT_TRUE(waitForPosted());
    }
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    for (qint64 id : posts)
        EXPECT_EQ(TestMessages::of(server).find(id)->value("views").toInt(), 1) << id;
}

TEST_F(MessageListScreenTest, TheJumpControlCountsUnreadMessagesAndJumpsToTheFirst)
{
    for (int i = 0; i < 30; ++i)
        putId(i % 2 ? bob->id() : alice->id(), QStringLiteral("read %1").arg(i));
    open();
    // At the newest end with nothing unread it stays hidden.
    ASSERT_TRUE(waitFor([&] { return chat->scrollController().hasPosition(); }));
    EXPECT_EQ(chat->scrollController().offset(), 0);
    EXPECT_FALSE(button->view().isVisible());
    EXPECT_EQ(button->shown(), 0);
    // Back in history it shows and takes the user down again.
    rows().verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return button->view().isVisible(); }));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(0, 8));
    ASSERT_TRUE(waitFor([&] { return chat->scrollController().offset() == 0; }));
    EXPECT_FALSE(button->view().isVisible());

    // Live messages, each one row; unread ones keep the control at the
    // newest end, with the count.
    QList<qint64> unread;
    for (int i = 0; i < 100; ++i) {
        const QJsonObject record = put(bob->id(), QStringLiteral("unread %1").arg(i), { { "is_read", 0 } });
        unread.append(record.value("id").toInteger());
        chat->onLiveMessage(ChatMessage(record));
        if (i == 98) {
            EXPECT_EQ(button->badgeText(), QStringLiteral("99"));
            EXPECT_TRUE(button->view().isVisible());
        }
    }
    EXPECT_EQ(button->badgeText(), QStringLiteral("99+"));
    ASSERT_TRUE(waitFor([&] { return chat->scrollController().offset() == 0; }));
    EXPECT_TRUE(button->view().isVisible());
    screenshot(QStringLiteral("message_list_jump_light.png"));

    // The tap puts the first unread message in the middle of the viewport.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(0, 8));
    const QModelIndex first = list->model().index(rowOf(unread.first()));
    ASSERT_TRUE(waitFor([&] {
        return std::abs(rows().visualRect(first).center().y() - rows().viewport()->height() / 2) <= 2;
    }));
    EXPECT_TRUE(list->model().row(first.row()).unreadDivider);
}

TEST_F(MessageListScreenTest, AMessageArrivingOutOfViewKeepsTheBadgeUntilItIsScrolledIntoViewAndRead)
{
    for (int i = 0; i < 30; ++i)
        putId(i % 2 ? bob->id() : alice->id(), QStringLiteral("read %1").arg(i));
    open();
    rows().verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return button->view().isVisible(); }));
    const auto readHere = [&](qint64 id) {
        for (const ChatMessage &message : chat->messageList()) {
            if (message.id() == id)
                return message.json().value("is_read").toInt() == 1;
        }
        return false;
    };

    // Far up in the history: the new message is out of view and stays unread
    // once the list has laid it out.
    const qint64 first = putId(bob->id(), QStringLiteral("new while away"), { { "is_read", 0 } });
    chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(first)));
    EXPECT_EQ(button->badgeText(), QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] {
        return rowOf(first) >= 0 && rows().visualRect(list->model().index(rowOf(first))).isValid()
            && chat->scrollController().maxExtent() == rows().extent();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(button->badgeText(), QStringLiteral("1"));
    EXPECT_FALSE(readHere(first));

    // The jump brings it into view: read, the badge gone, the control hidden
    // at the newest end; the divider stays where the unread began.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(0, 8));
    ASSERT_TRUE(waitFor([&] { return button->badgeText().isEmpty(); }));
    EXPECT_TRUE(readHere(first));
    ASSERT_TRUE(waitFor([&] { return !button->view().isVisible(); }));
    EXPECT_EQ(list->model().unreadRow(), rowOf(first));

    // Back up again, a second one arrives; scrolling down to it reads it.
    rows().verticalScrollBar()->setValue(0);
    const qint64 second = putId(bob->id(), QStringLiteral("another"), { { "is_read", 0 } });
    chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(second)));
    EXPECT_EQ(button->badgeText(), QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&] { return rowOf(second) >= 0 && rows().verticalScrollBar()->maximum() > 0; }));
    rows().verticalScrollBar()->setValue(rows().verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] { return button->badgeText().isEmpty(); }));
    EXPECT_TRUE(readHere(second));

    // At the newest end a new message is in view at once: read as it shows.
    const qint64 third = putId(bob->id(), QStringLiteral("in view"), { { "is_read", 0 } });
    chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(third)));
    ASSERT_TRUE(waitFor([&] { return readHere(third); }));
    EXPECT_TRUE(button->badgeText().isEmpty());
    EXPECT_EQ(list->model().unreadRow(), rowOf(first));
}

TEST_F(MessageListScreenTest, ScrollingToTheOldestEndLoadsOnePageAndKeepsTheRowInView)
{
    for (int i = 0; i < 80; ++i)
        putId(i % 3 ? bob->id() : alice->id(), QStringLiteral("message %1").arg(i));
    open();
    ASSERT_EQ(list->model().rowCount(), 50);
    QSignalSpy resets(&list->model(), &QAbstractItemModel::modelReset);
    server.clearRequests();
    // Short of the oldest end nothing loads.
    QScrollBar *scroll = rows().verticalScrollBar();
    scroll->setValue(250);
    ASSERT_TRUE(waitForPosted() && serverRoundTrip(server.origin()));
    EXPECT_EQ(list->model().rowCount(), 50);

    scroll->setValue(60);
    const QModelIndex top = rows().indexAt(QPoint(rows().viewport()->width() / 2, 1));
    const qint64 anchor = list->model().row(top.row()).id;
    const int anchorY = rows().visualRect(top).top();
    ASSERT_TRUE(waitFor([&] { return list->model().rowCount() == 80; }));
    ASSERT_TRUE(waitForPosted());
    (void)waitUntil([&] { return rows().visualRect(list->model().index(rowOf(anchor))).top() == anchorY; });
    const QModelIndex after = list->model().index(rowOf(anchor));
    EXPECT_EQ(rows().visualRect(after).top(), anchorY);
    EXPECT_EQ(resets.size(), 0);
    int olderPages = 0;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path.startsWith(QStringLiteral("/get_messages/"))
            && request.query.hasQueryItem(QStringLiteral("last_id")))
            ++olderPages;
    }
    EXPECT_EQ(olderPages, 1);
}

TEST_F(MessageListScreenTest, RowsOfTheViewportsFurtherOutAreLaidOutWhileIdleAndTheViewStaysPut)
{
    putLongTexts(50);
    open();
    const int height = rows().viewport()->height();
    // Three viewports of rows above the newest end: more than a scroll's
    // own measuring covers.
    ASSERT_GT(rows().verticalScrollBar()->maximum(), 3 * height);
    ASSERT_TRUE(waitFor([&] { return unmeasuredWithin(3) == 0; }));
    EXPECT_EQ(rows().offset(), 0);

    // A scroll back by one viewport finds the next one above laid out too.
    const QModelIndex top = rows().indexAt(QPoint(rows().viewport()->width() / 2, 1));
    const int topY = rows().visualRect(top).top();
    rows().verticalScrollBar()->setValue(rows().verticalScrollBar()->value() - height);
    ASSERT_TRUE(waitFor([&] { return unmeasuredWithin(3) == 0; }));
    EXPECT_EQ(rows().visualRect(top).top(), topY + height);
}

TEST_F(MessageListScreenTest, RowsComingAndGoingAtEitherEndLeaveEveryRowAtItsOwnHeightAndTheViewAtTheNewest)
{
    // The first row holds the room over the list, the last one the room
    // under it: a row that stops or starts being one of them changes height,
    // though nothing else of it changes. Here no other part does: the first
    // message is a day older than the rest, and each sender has one in turn.
    putId(bob->id(), QStringLiteral("a day before"),
        { { "time", QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs) } });
    putLongTexts(11);
    open();
    const auto expectLaidOut = [&](const char *step) {
        SCOPED_TRACE(step);
        const MessageListModel &model = list->model();
        ASSERT_TRUE(waitForPosted());
        int top = rows().visualRect(model.index(0)).top();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect rect = rows().visualRect(model.index(row));
            EXPECT_EQ(rect.top(), top) << row;
            EXPECT_EQ(rect.height(), list->delegate().geometry(row, list->delegate().rowWidth()).height)
                << row;
            top = rect.bottom() + 1;
        }
        EXPECT_EQ(rows().offset(), 0);
        EXPECT_EQ(
            rows().visualRect(model.index(model.rowCount() - 1)).bottom(), rows().viewport()->height() - 1);
    };
    expectLaidOut("opened");

    const qint64 live = putId(bob->id(), QStringLiteral("live"));
    chat->onLiveMessage(ChatMessage(*TestMessages::of(server).find(live)));
    ASSERT_TRUE(waitFor([&] { return rowOf(live) == list->model().rowCount() - 1; }));
    expectLaidOut("a live message");

    // The model's own changes, as the provider's lists would bring them.
    const QList<ChatMessage> all = chat->visibleMessages();
    const qint64 me = alice->id();
    const QDate today = alice->context->clock().now().toLocalTime().date();
    list->model().setMessages(all.mid(1), me, today);
    expectLaidOut("the oldest gone");
    list->model().setMessages(all, me, today);
    expectLaidOut("an older one back");
    list->model().setMessages(all.mid(0, all.size() - 1), me, today);
    expectLaidOut("the newest gone");
    QList<ChatMessage> withoutMiddle = all;
    withoutMiddle.removeAt(all.size() / 2);
    list->model().setMessages(withoutMiddle, me, today);
    expectLaidOut("one in the middle gone");
}

namespace {

// Counts the paints of a widget that cover all of it.
class WholePaints : public QObject
{
public:
    explicit WholePaints(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint
            && static_cast<QPaintEvent *>(event)->region().contains(m_widget->rect()))
            ++count;
        return false;
    }

private:
    QWidget *m_widget;
};

} // namespace

TEST_F(MessageListScreenTest, RowsLaidOutOutOfSightLeaveTheViewportUnpainted)
{
    // The look-ahead, and a link preview arriving for a row scrolled away
    // from: the rows move out of sight, the viewport shows the same and is
    // not painted again for it.
    const QString article = server.origin().toString() + "/pages/article";
    putLongTexts(50);
    putId(bob->id(), "read " + article + " today");
    server.hold(QStringLiteral("/pages/article"));
    open();
    const int height = rows().viewport()->height();
    ASSERT_TRUE(waitFor([&] { return unmeasuredWithin(3) == 0 && server.heldCount() == 1; }));
    const int linkRow = list->model().rowCount() - 1;
    const int linkHeight = rows().visualRect(list->model().index(linkRow)).height();

    QScrollBar *bar = rows().verticalScrollBar();
    bar->setValue(bar->value() - 2 * height);
    rows().viewport()->repaint();
    ASSERT_GT(unmeasuredWithin(3), 0);
    const int extent = bar->maximum();
    const QModelIndex top = rows().indexAt(QPoint(rows().viewport()->width() / 2, 1));
    const int topY = rows().visualRect(top).top();
    WholePaints paints(rows().viewport());
    ASSERT_TRUE(waitFor([&] { return unmeasuredWithin(3) == 0; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_NE(bar->maximum(), extent) << "the look-ahead laid nothing out";

    server.releaseHeld();
    ASSERT_TRUE(
        waitFor([&] { return rows().visualRect(list->model().index(linkRow)).height() > linkHeight; }));
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(rows().visualRect(top).top(), topY);
    EXPECT_EQ(paints.count, 0);

    // Back in sight, the row shows its card.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return paints.count > 0; }));
}

TEST_F(MessageListScreenTest, PicturesOfALongConversationAndThePinnedBarInBothThemes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<qint64> pinned;
    for (int i = 0; i < 24; ++i) {
        const bool mine = (i / 2) % 2 == 0;
        const QDateTime at = now.addDays(-(24 - i) / 6).addSecs(-60 * (24 - i));
        QJsonObject extra { { "time", at.toString(Qt::ISODateWithMs) }, { "is_read", i < 18 ? 1 : 0 } };
        if (i == 3 || i == 11 || i == 20)
            extra.insert(QStringLiteral("is_pinned"), 1);
        const QString text = i % 5 == 0
            ? QStringLiteral("Длинное сообщение номер %1, в котором достаточно слов, чтобы "
                             "оно заняло несколько строк пузыря.")
                  .arg(i)
            : QStringLiteral("Сообщение %1").arg(i);
        const qint64 id = putId(mine ? alice->id() : bob->id(), text, extra);
        if (extra.contains(QLatin1String("is_pinned")))
            pinned.append(id);
    }
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QString theme = shadeName(brightness);
        applyDefaultTheme(brightness);
        openWindow();
        window->resize(900, 720);
        open();
        ASSERT_EQ(bar->view().count(), 3);
        QTest::mouseClick(child(QStringLiteral("nextPinned")), Qt::LeftButton);
        EXPECT_EQ(bar->view().currentIndex(), 1);
        // The unread divider stands in view with the day separators.
        rows().scrollTo(list->model().index(list->model().unreadRow()), QAbstractItemView::PositionAtCenter);
        EXPECT_TRUE(
            screenshot(QStringLiteral("message_list_conversation_") + theme + QStringLiteral(".png")));

        click(pinned[1], Qt::RightButton);
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
        EXPECT_TRUE(screenshot(QStringLiteral("message_list_menu_") + theme + QStringLiteral(".png")));
        choose(QStringLiteral("Выбрать несколько"));
        ASSERT_TRUE(waitFor([&] { return list->view().selectionMode(); }));
        click(pinned[2]);
        EXPECT_TRUE(screenshot(QStringLiteral("message_list_selection_") + theme + QStringLiteral(".png")));
        list->view().clearSelection();

        ASSERT_TRUE(openPinnedSheet());
        EXPECT_TRUE(
            screenshot(QStringLiteral("message_list_pinned_sheet_") + theme + QStringLiteral(".png")));
        navigator()->pop();
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
        window.reset();
        chat.reset();
    }
}

TEST_F(MessageListScreenTest, ThePinnedSheetUnpinsAndTheBarClampsToTheNewLast)
{
    const qint64 secret = putPinned().last();
    open();
    ASSERT_TRUE(alice->connect());
    ASSERT_EQ(bar->view().count(), 4);
    stepPastTheFirstPinnedAndBack();

    // The sheet shows the teaser too; unpinning the last clamps the bar.
    QWidget *pinnedSheet = openPinnedSheet();
    ASSERT_TRUE(pinnedSheet);
    const QStringList shown = pinnedTexts(pinnedSheet);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_FALSE(shown.join(QLatin1Char(' ')).contains(QStringLiteral("burn")));
    ASSERT_NO_FATAL_FAILURE(unpinTheLast(pinnedSheet, secret));

    // A tap on the text scrolls to the shown message.
    QSignalSpy scrolled(&chat->scrollController(), &ChatScrollController::scrollToIndexRequested);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->textArea().center());
    ASSERT_EQ(scrolled.size(), 1);
    EXPECT_EQ(scrolled[0][0].toInt(), int(chat->visibleMessages().size()) - 1 - 2);
}

} // namespace
