// The chat-level actions against the local test server: mute, block and
// unblock, clearing a history (only one-to-one, with its stored copies), and
// the assistant's summary and search, which never see one-time texts.
#include "conversation/conversation_fixture.h"

#include "core/net/api_error.h"
#include "core/store/message_store_service.h"
#include "server/test_chat_state.h"
#include "server/test_groups.h"
#include "support/thrown.h"

namespace {

// Adds a view of a client's message store, so that tests can tell what is kept on the device from
// what the open chat lists.
class ChatActionsTest : public ConversationTest
{
protected:
    // Counts only copies with a positive id. A message without one is read as 0 and skipped, which
    // also makes the dereference valid for those that are kept.
    QList<qint64> storedServerIds(TestClient &client, qint64 peer) const
    {
        QList<qint64> ids;
        for (const ChatMessage &message : client.messages().loadConversation(peer, std::nullopt)) {
            if (message.id().value_or(0) > 0)
                ids.append(*message.id());
        }
        return ids;
    }
};

TEST_F(ChatActionsTest, MutingTwiceRestoresTheListAndThePreferenceAndGroupsUseTheirOwnKey)
{
    // Stored before the chat is opened, so the other chat's entry is already there when the
    // provider starts. It must survive both toggles: muting appends to the list, and unmuting
    // removes only this chat's entry.
    alice->context->preferences().setStringList(
        QStringLiteral("muted_chats_list_v1"), { QStringLiteral("user_99") });
    auto chat = openChat(*alice, bob->id());
    EXPECT_FALSE(chat->isMuted());
    runTask(chat->toggleMute());
    const QStringList muted { QStringLiteral("user_99"), QStringLiteral("user_%1").arg(bob->id()) };
    EXPECT_TRUE(chat->isMuted());
    EXPECT_EQ(chat->mutedChats(), muted);
    EXPECT_EQ(alice->context->preferences().getStringList(QStringLiteral("muted_chats_list_v1")), muted);
    runTask(chat->toggleMute());
    EXPECT_FALSE(chat->isMuted());
    EXPECT_EQ(alice->context->preferences().getStringList(QStringLiteral("muted_chats_list_v1")),
        QStringList { QStringLiteral("user_99") });

    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    auto groupChat = openChat(*alice, 0, { .groupId = group });
    runTask(groupChat->toggleMute());
    // The prefix keeps the two kinds apart: a group with id 7 is stored as "group_7" and a user
    // with id 7 as "user_7", so muting one leaves the other alone.
    EXPECT_TRUE(groupChat->mutedChats().contains(QStringLiteral("group_%1").arg(group)));
}

// toggleBlock() returns whether the server accepted the change. A refused unblock gives false
// without throwing, and the flag must go on matching the server's block list.
TEST_F(ChatActionsTest, BlockingSetsTheFlagAndARefusedUnblockKeepsItUntilTheServerAccepts)
{
    auto chat = openChat(*alice, bob->id());
    TestChatState &state = TestChatState::of(server);
    EXPECT_TRUE(runTask(chat->toggleBlock()));
    EXPECT_TRUE(chat->blockedByMe());
    EXPECT_TRUE(state.blocks.value(alice->id()).contains(bob->id()));
    // Bob's chat learns it from alice's profile.
    auto bobs = openChat(*bob, alice->id());
    // Bob's chat is opened after the block, so the flag is there from opening; no live update is
    // tested.
    EXPECT_TRUE(bobs->blockedByThem());

    state.unblockRefused = true;
    EXPECT_FALSE(runTask(chat->toggleBlock()));
    EXPECT_TRUE(chat->blockedByMe());
    EXPECT_TRUE(state.blocks.value(alice->id()).contains(bob->id()));

    state.unblockRefused = false;
    EXPECT_TRUE(runTask(chat->toggleBlock()));
    EXPECT_FALSE(chat->blockedByMe());
    EXPECT_FALSE(state.blocks.value(alice->id()).contains(bob->id()));
}

// Unlike a refused unblock, which returns false, a failed block request raises ApiError, so
// callers of toggleBlock() must handle both.
TEST_F(ChatActionsTest, ARefusedBlockThrowsAndKeepsTheFlag)
{
    auto chat = openChat(*alice, bob->id());
    server.answerWith(QStringLiteral("/block_user"), 500, R"({"error":"down"})");
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(chat->toggleBlock()); }));
    EXPECT_FALSE(chat->blockedByMe());
}

TEST_F(ChatActionsTest, ClearingAOneToOneHistoryEmptiesTheListTheServerAndTheStoredCopies)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("один"));
    putMessage(alice->id(), bob->id(), QStringLiteral("два"));
    auto chat = openChat(*alice, bob->id());
    ASSERT_EQ(chat->messageList().size(), 2);
    // Makes sure there is something to lose: without two listed and two stored messages, the
    // checks for emptiness below would prove nothing.
    ASSERT_EQ(storedServerIds(*alice, bob->id()).size(), 2);

    // A refusal keeps the list and the box.
    server.answerWith(QStringLiteral("/clear_history"), 500, R"({"error":"down"})", 1);
    // The error is set up for a single request, so the second clearHistory() reaches the server's
    // usual handling. List and store may be emptied only after the server has agreed.
    EXPECT_TRUE(thrown<ApiError>([&] { runTask(chat->clearHistory()); }));
    EXPECT_EQ(chat->messageList().size(), 2);
    EXPECT_EQ(storedServerIds(*alice, bob->id()).size(), 2);

    runTask(chat->clearHistory());
    EXPECT_TRUE(chat->messageList().isEmpty());
    EXPECT_TRUE(TestMessages::of(server).between(alice->id(), bob->id()).isEmpty());
    EXPECT_TRUE(storedServerIds(*alice, bob->id()).isEmpty());
    // Offline, the next open has nothing to show either.
    server.stop();
    // Built directly, so that the spy is connected before the failed load is reported. wait()
    // counts only signals that arrive while it runs, so the failure has to come from the event
    // loop, not from the constructor.
    auto again = std::make_unique<ChatProvider>(*alice->context, false, alice->id(), bob->id());
    QSignalSpy failed(again.get(), &ChatProvider::historyLoadFailed);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(again->messageList().isEmpty());
}

// For a group, clearHistory() returns without an error and without a request. The request count is
// checked as well as the list, because a list that stays full would not show that nothing was
// sent.
TEST_F(ChatActionsTest, ClearingAGroupSendsNothingAndKeepsItsList)
{
    const qint64 group = TestGroups::of(server).create(alice->id(), QStringLiteral("g"), { bob->id() });
    TestMessages::of(server).add({ { "sender_id", bob->id() }, { "group_id", group }, { "text", "всем" },
        { "message_type", "text" }, { "time", "2026-01-01T10:00:00.000Z" } });
    auto chat = openChat(*alice, 0, { .groupId = group });
    ASSERT_EQ(chat->messageList().size(), 1);
    runTask(chat->clearHistory());
    EXPECT_EQ(server.requestCount(QStringLiteral("/clear_history")), 0);
    EXPECT_EQ(chat->messageList().size(), 1);
}

TEST_F(ChatActionsTest, TheAssistantNeverSeesOneTimeTextsAndBlankQuestionsSendNothing)
{
    putMessage(bob->id(), alice->id(), QStringLiteral("встречаемся в пять"));
    putMessage(bob->id(), alice->id(), QStringLiteral("код 4711"), { { "is_one_time", 1 } });
    putMessage(alice->id(), bob->id(), QStringLiteral("хорошо"));
    auto chat = openChat(*alice, bob->id());
    ASSERT_EQ(chat->messageList().size(), 3);
    // Three messages are listed but two are exported: the one-time text is left out entirely, with
    // no placeholder line. Each line is labelled from alice's side, by who sent it.
    const QString expected = QStringLiteral("Собеседник: встречаемся в пять\nЯ: хорошо");
    EXPECT_EQ(chat->exportText(), expected);

    TestChatState &state = TestChatState::of(server);
    // A question of spaces only stops before the assistant is asked, and the answer stays unset.
    runTask(chat->aiSearch(QStringLiteral("   ")));
    EXPECT_TRUE(state.assistantContexts.isEmpty());
    EXPECT_EQ(chat->aiAnswer(), std::nullopt);

    runTask(chat->aiSearch(QStringLiteral("Когда встреча? ")));
    // The quoted question still ends in its space, so trimming only decides whether a question is
    // blank; the text goes out as typed.
    EXPECT_EQ(chat->aiAnswer(), QStringLiteral("Ответ на «Когда встреча? »"));
    EXPECT_FALSE(chat->aiSearching());
    runTask(chat->summarize());
    // One context from the search and one from the summary, both equal to the export. The blank
    // question added none.
    EXPECT_EQ(state.assistantContexts, QStringList({ expected, expected }));

    state.assistantFails = true;
    runTask(chat->aiSearch(QStringLiteral("ещё")));
    ASSERT_TRUE(chat->aiAnswer().has_value());
    // A failed search does not throw; its error text takes the place of the answer. Clearing then
    // returns to no answer at all, which is not the same as an empty one.
    EXPECT_TRUE(chat->aiAnswer()->startsWith(QStringLiteral("Ошибка поиска ИИ: ")));
    chat->clearAiSearch();
    EXPECT_EQ(chat->aiAnswer(), std::nullopt);
}

} // namespace
