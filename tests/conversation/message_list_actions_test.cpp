// The message list's actions against the local test server: the bulk
// delete, reactions, pins, channel view reports, edits and the jump control.
#include "conversation/conversation_fixture.h"
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/pinned_message_bar_view.h"
#include "conversation/scroll_down_button_view.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/net/send_message_request.h"
#include "server/test_groups.h"
#include "support/run_task.h"

#include <QSignalSpy>

namespace {

// Gives the tests a list view whose delete dialog is replaced by a coroutine. The test and that
// coroutine share two fields: answer is what the dialog will return, and asked records the message
// count of each question.
class MessageListActionsTest : public ConversationTest
{
protected:
    // A list view over alice's chat whose delete dialog answers `answer`.
    std::unique_ptr<MessageListView> listOf(ChatProvider &chat)
    {
        auto view = std::make_unique<MessageListView>(*alice->context, chat);
        view->setAnimationDuration(0);
        // The callback captures the fixture and reads answer when the question is put, so a test
        // may change the answer after building the view.
        view->setDeleteConfirmation([this](int count) { return confirm(count); });
        return view;
    }

    // The count is recorded before the answer is returned, so a cancelled dialog leaves a trace
    // too.
    QCoro::Task<bool> confirm(int count)
    {
        asked.append(count);
        co_return answer;
    }

    QList<qint64> ids(const ChatProvider &chat) const
    {
        QList<qint64> out;
        // Keeps the order of the provider's list, which the callers compare as well; a message
        // without an id shows up as 0.
        for (const ChatMessage &message : chat.messageList())
            out.append(message.id().value_or(0));
        return out;
    }

    bool answer = true;
    QList<int> asked;
};

TEST_F(MessageListActionsTest, CancellingTheDeleteDialogKeepsTheSelectionAndSendsNothing)
{
    // Stored on the server before the chat is opened, so that the opened chat already lists it.
    const qint64 id = putMessage(alice->id(), bob->id(), QStringLiteral("mine")).value("id").toInteger();
    auto chat = openChat(*alice, bob->id());
    auto view = listOf(*chat);
    view->startSelection(id);
    answer = false;
    runTask(view->deleteSelected());
    EXPECT_EQ(asked, QList<int> { 1 });
    EXPECT_TRUE(view->selectionMode());
    EXPECT_EQ(view->selectedIds(), QSet<qint64> { id });
    // The unchanged list alone could also follow from a refused delete; a request count of zero
    // shows that cancelling stops before the server is reached.
    EXPECT_EQ(server.requestCount(QStringLiteral("/delete_message")), 0);
    EXPECT_EQ(ids(*chat), QList<qint64> { id });
}

TEST_F(MessageListActionsTest, AFailedDeleteShowsARedSnackAndStillRefreshesTheList)
{
    const qint64 first = putMessage(alice->id(), bob->id(), QStringLiteral("1")).value("id").toInteger();
    const qint64 bobs = putMessage(bob->id(), alice->id(), QStringLiteral("2")).value("id").toInteger();
    const qint64 last = putMessage(alice->id(), bob->id(), QStringLiteral("3")).value("id").toInteger();
    auto chat = openChat(*alice, bob->id());
    // A failed send's local copy, kept for the offline queue.
    server.answerWith(QStringLiteral("/send_message"), 500, "{}", 1);
    type(*chat, QStringLiteral("offline"));
    runTask(chat->sendMessage());
    ASSERT_TRUE(waitFor([&] { return chat->messageList().last().status() == QStringLiteral("error"); }));
    const qint64 local = *chat->messageList().last().id();
    // A local copy has a negative id, which sorts it ahead of the server's messages when the
    // selection is deleted in id order.
    ASSERT_LT(local, 0);

    auto view = listOf(*chat);
    QSignalSpy snacks(view.get(), &MessageListView::snackRequested);
    // Busy is a passing state, so it is sampled on each changed signal; looking after the task has
    // ended would show just the final false.
    QList<bool> busy;
    QObject::connect(chat.get(), &ChatProvider::changed, [&] { busy.append(chat->busy()); });
    // Selected deliberately out of order: last, bobs, first, local. Deleting in click order would
    // begin with last, and the checks below would find it gone.
    view->startSelection(last);
    view->toggleSelection(bobs);
    view->toggleSelection(first);
    view->toggleSelection(local);
    // Forgets the requests made while opening the chat and sending, so that the counts below
    // belong to the delete.
    server.clearRequests();
    runTask(view->deleteSelected());

    // In id order: the local copy without a request, the own message, then
    // the server refuses another's message and the rest stays.
    EXPECT_EQ(server.requestCount(QStringLiteral("/delete_message")), 2);
    EXPECT_EQ(TestMessages::of(server).find(first), nullptr);
    EXPECT_NE(TestMessages::of(server).find(bobs), nullptr);
    EXPECT_NE(TestMessages::of(server).find(last), nullptr);
    // The one reload happens although the delete failed midway; it brings the list in line with
    // what the server still holds.
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_messages/%1").arg(bob->id())), 1);
    EXPECT_EQ(ids(*chat), (QList<qint64> { bobs, last }));
    // The stored conversation is read separately, since a message removed from the screen alone
    // could return from storage.
    const QList<ChatMessage> stored = alice->messages().loadConversation(bob->id(), std::nullopt);
    for (const ChatMessage &message : stored)
        EXPECT_NE(message.id(), first);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0][0].toString().startsWith(QStringLiteral("Ошибка удаления выбранных сообщений: ")));
    // The second signal argument marks the snack as an error, which gives it the red look.
    EXPECT_TRUE(snacks[0][1].toBool());
    ASSERT_FALSE(busy.isEmpty());
    EXPECT_TRUE(busy.contains(true));
    EXPECT_FALSE(chat->busy());
    EXPECT_FALSE(view->selectionMode());
}

TEST_F(MessageListActionsTest, DeletingFromTheMenuRemovesTheMessageEverywhere)
{
    const qint64 id = putMessage(alice->id(), bob->id(), QStringLiteral("gone")).value("id").toInteger();
    auto chat = openChat(*alice, bob->id());
    auto view = listOf(*chat);
    QSignalSpy snacks(view.get(), &MessageListView::snackRequested);
    // The menu path asks through the same dialog as the bulk delete, with a count of 1.
    runTask(view->runMenuAction(MessageListView::MenuAction::remove, chat->messageList().first()));
    EXPECT_EQ(asked, QList<int> { 1 });
    EXPECT_EQ(TestMessages::of(server).find(id), nullptr);
    EXPECT_TRUE(chat->messageList().isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(MessageListActionsTest, AReactionShowsOnlyWhenItsFrameComesBack)
{
    const qint64 id = putMessage(bob->id(), alice->id(), QStringLiteral("hi")).value("id").toInteger();
    auto chat = openChat(*alice, bob->id());
    // The reaction arrives as a frame over the live connection, so without connecting the final
    // wait would time out.
    ASSERT_TRUE(alice->connect());
    auto view = listOf(*chat);
    // Holding the reply opens a window in which the request has been sent but not answered; a
    // reaction drawn early would be visible there.
    server.stall(QStringLiteral("/react_message"));
    // Detached because running the task to its end here would block on the stalled reply.
    detach(view->runMenuAction(
               MessageListView::MenuAction::react, chat->messageList().first(), QStringLiteral("🔥")),
        QStringLiteral("react"));
    ASSERT_TRUE(waitFor([&] { return server.stalledCount() == 1; }));
    EXPECT_TRUE(chat->messageList().first().reactions().isEmpty());
    server.clearControls();

    runTask(view->runMenuAction(
        MessageListView::MenuAction::react, chat->messageList().first(), QStringLiteral("👍")));
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("message_id").toInteger(), id);
    EXPECT_EQ(body.value("emoji").toString(), QStringLiteral("👍"));
    // The finished request is not enough: the reaction is awaited separately because the frame can
    // come later than the reply.
    ASSERT_TRUE(waitFor([&] { return !chat->messageList().first().reactions().isEmpty(); }));
    // Reactions are keyed by the user's id written as a string, with the emoji as the value.
    EXPECT_EQ(chat->messageList().first().reactions().value(QString::number(alice->id())).toString(),
        QStringLiteral("👍"));
}

TEST_F(MessageListActionsTest, PinFromTheMenuAndUnpinFromTheBarFollowTheServersFrames)
{
    const qint64 id = putMessage(bob->id(), alice->id(), QStringLiteral("pin me")).value("id").toInteger();
    auto chat = openChat(*alice, bob->id());
    ASSERT_TRUE(alice->connect());
    auto view = listOf(*chat);
    runTask(view->runMenuAction(MessageListView::MenuAction::pin, chat->messageList().first()));
    // The pin mark in the list is awaited, not assumed from the completed call, because it follows
    // the server's frame.
    ASSERT_TRUE(waitFor([&] { return chat->messageList().first().isPinned(); }));
    EXPECT_EQ(TestMessages::of(server).find(id)->value("is_pinned").toInt(), 1);

    PinnedMessageBarView bar(chat.get());
    // The bar is handed its messages by the caller; pinnedMessages picks them out of the chat's
    // list and is used again at the end to show that none remain.
    bar.setPinned(PinnedMessageBarView::pinnedMessages(chat->messageList()));
    ASSERT_EQ(bar.count(), 1);
    runTask(bar.unpin(bar.pinned().first()));
    ASSERT_TRUE(waitFor([&] { return !chat->messageList().first().isPinned(); }));
    EXPECT_EQ(PinnedMessageBarView::pinnedMessages(chat->messageList()).size(), 0);
}

TEST_F(MessageListActionsTest, AChannelPostIsReportedViewedOncePerList)
{
    TestGroups &groups = TestGroups::of(server);
    const qint64 channel = groups.create(bob->id(), QStringLiteral("news"), { alice->id() });
    groups.setChannel(channel, true);
    // A plain member may not post in a channel.
    EXPECT_THROW(runTask(alice->api().sendMessage([&] {
        SendMessageRequest request;
        request.groupId = channel;
        request.text = QStringLiteral("no");
        return request;
    }())),
        ApiError);
    QList<qint64> posts;
    for (const QString &text : { QStringLiteral("a"), QStringLiteral("b") }) {
        // Written straight into the server's store with bob as the sender, because alice's own
        // attempt to post was just refused.
        posts.append(TestMessages::of(server)
                         .add({ { "sender_id", bob->id() }, { "group_id", channel }, { "text", text },
                             { "message_type", "text" }, { "time", "2026-01-01T10:00:00Z" } })
                         .value("id")
                         .toInteger());
    }
    ChatProviderOptions options;
    options.groupId = channel;
    options.isChannel = true;
    auto chat = openChat(*alice, 0, options);
    ASSERT_EQ(chat->messageList().size(), 2);
    {
        // The inner block ends this view's life, and its record of reported posts with it, before
        // the second view is made.
        auto view = listOf(*chat);
        // Two posts shown in three rounds make six calls, yet the server must see one report for
        // each post.
        for (int round = 0; round < 3; ++round) {
            for (const ChatMessage &message : chat->messageList())
                view->noteShown(message);
        }
        // Alice's own message must not be reported; the count for id 99 at the end of the test
        // confirms it.
        view->noteShown(ChatMessage(QJsonObject { { "id", 99 }, { "sender_id", alice->id() } }));
        ASSERT_TRUE(waitFor(
            [&] { return server.requestCount(QStringLiteral("/messages/%1/view").arg(posts[1])) == 1; }));
        EXPECT_EQ(view->viewedIds(), (QSet<qint64> { posts[0], posts[1] }));
    }
    // A new list reports them again.
    auto again = listOf(*chat);
    again->noteShown(chat->messageList().first());
    // One view from each of the two lists makes 2 for the first post; the second post was not
    // shown again and stays at 1.
    ASSERT_TRUE(
        waitFor([&] { return TestMessages::of(server).find(posts[0])->value("views").toInt() == 2; }));
    EXPECT_EQ(TestMessages::of(server).find(posts[1])->value("views").toInt(), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/messages/99/view")), 0);
}

TEST_F(MessageListActionsTest, EditingAMessageWithAnUnreadableDeltaLoadsItsPlainText)
{
    // The delta lacks its closing bracket and cannot be parsed, so the editor has to fall back to
    // the text field.
    putMessage(
        alice->id(), bob->id(), QStringLiteral("plain words"), { { "rich_text", "[{\"insert\": 5}" } });
    auto chat = openChat(*alice, bob->id());
    auto view = listOf(*chat);
    // A draft is typed first to show that editing replaces the composer's content instead of
    // adding to it.
    chat->composer().typeText(QStringLiteral("draft"));
    runTask(view->runMenuAction(MessageListView::MenuAction::edit, chat->messageList().first()));
    EXPECT_EQ(chat->composer().plainText().trimmed(), QStringLiteral("plain words"));
    EXPECT_EQ(chat->composer().selection().start(), 0);
    EXPECT_TRUE(chat->editTarget());
    runTask(view->runMenuAction(MessageListView::MenuAction::reply, chat->messageList().first()));
    EXPECT_TRUE(chat->replyTarget());
}

TEST_F(MessageListActionsTest, TheJumpControlShowsAwayFromTheNewestEndOrWithUnreadMessages)
{
    auto chat = openChat(*alice, bob->id());
    ScrollDownButtonView button(chat.get());
    ChatScrollController &scroll = chat->scrollController();
    // Position 0 is the newest end. The control appears strictly past 150, so 150 hides it and 151
    // shows it.
    scroll.setPosition(0, 5000);
    EXPECT_FALSE(button.isVisible());
    scroll.setPosition(150, 5000);
    EXPECT_FALSE(button.isVisible());
    // Far back in history (near the oldest end) it shows: it jumps back down.
    scroll.setPosition(4990, 5000);
    EXPECT_TRUE(button.isVisible());
    scroll.setPosition(151, 5000);
    EXPECT_TRUE(button.isVisible());

    // No unread message: the tap goes to the newest end.
    QSignalSpy jumps(&scroll, &ChatScrollController::jumpToNewestRequested);
    button.tap();
    // This jump may be signalled after the tap returns, hence the wait; the scroll to an unread
    // message below is checked immediately.
    EXPECT_TRUE(jumps.wait(2000));

    for (int i = 0; i < 3; ++i)
        putMessage(bob->id(), alice->id(), QStringLiteral("new %1").arg(i), { { "is_read", 0 } });
    // Also unread, but sent by alice herself: it takes a place in the list without adding to the
    // count of 3.
    putMessage(alice->id(), bob->id(), QStringLiteral("mine"), { { "is_read", 0 } });
    runTask(chat->refreshMessages());
    // Back at the newest end, where the control was hidden before, so its being visible now is due
    // to the unread messages.
    scroll.setPosition(0, 5000);
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.unreadCount(), 3);
    QSignalSpy centred(&scroll, &ChatScrollController::scrollToIndexRequested);
    button.tap();
    // Counting from the newest, "mine" is 0, "new 2" is 1, "new 1" is 2 and "new 0" is 3.
    ASSERT_EQ(centred.size(), 1);
    // The oldest unread of four is item 3 of the reversed list.
    EXPECT_EQ(centred[0][0].toInt(), 3);
    EXPECT_EQ(centred[0][1].toInt(), 250);
}

class MessageListDayTest : public MessageListActionsTest
{
protected:
    // Set in the constructor because googletest runs it before SetUp and before the test body.
    MessageListDayTest() { aliceOnFakeClock = true; }
};

TEST_F(MessageListDayTest, TheDaySeparatorTurnsFromTodayToYesterdayAtMidnightOnTheClock)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("hi"));
    auto chat = openChat(*alice, bob->id());
    MessageListModel model(*clock);
    model.setProvider(chat.get());
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.row(0).dayText, QStringLiteral("Сегодня"));

    // Midnight is taken in local time, since the day on the separator is the user's day and not
    // the UTC one.
    const QDateTime midnight(clock->now().toLocalTime().date().addDays(1), QTime(0, 0));
    // Stops one millisecond short of midnight, so the next step of 1 crosses the boundary exactly
    // and an early or late change fails.
    clock->advance(clock->now().msecsTo(midnight) - 1);
    EXPECT_EQ(model.row(0).dayText, QStringLiteral("Сегодня"));
    clock->advance(1);
    EXPECT_EQ(model.row(0).dayText, QStringLiteral("Вчера"));
    // Another full day makes the message two days old; past "yesterday" the separator names the
    // date.
    clock->advance(24 * 3600 * 1000);
    EXPECT_EQ(model.row(0).dayText, QStringLiteral("1 января"));
}

} // namespace
