// A send and the draft it ends: the user's copy and the post never wait for
// the server's copy of the draft to go, that copy goes all the same (again,
// when its first deletion failed), and the send counts as activity.
#include "conversation/conversation_fixture.h"

#include "core/app/dead_man_switch_service.h"
#include "core/store/draft_service.h"
#include "platform/preferences.h"
#include "server/test_messages.h"
#include "support/run_task.h"

namespace {

class ChatSendDraftTest : public ConversationTest
{
protected:
    ChatSendDraftTest() { aliceOnFakeClock = true; }

    QJsonObject serverDrafts()
    {
        return server.accounts().find(alice->id())->data.value(QLatin1String("drafts")).toObject();
    }
    bool serverHoldsDraft() { return serverDrafts().contains(QStringLiteral("%1_0_0").arg(bob->id())); }

    // Types a draft and lets its save reach the server.
    void typeDraft(ChatProvider &chat, const QString &text)
    {
        type(chat, text);
        clock->advance(DraftService::kSaveDelayMs);
        ASSERT_TRUE(waitFor([&] { return serverHoldsDraft(); }));
    }

    bool owesDeletion() const
    {
        const QStringList owed = alice->context->preferences()
                                     .getStringList(QString::fromLatin1(DraftService::kServerDeletionsKey))
                                     .value_or(QStringList());
        return !owed.isEmpty();
    }

    int postedCount() { return int(TestMessages::of(server).all().size()); }
};

QCoro::Task<void> sendAndNote(ChatProvider *chat, bool *sent)
{
    co_await chat->sendMessage();
    *sent = true;
}

TEST_F(ChatSendDraftTest, TheUsersCopyAndThePostDoNotWaitForTheDraftsDeletion)
{
    auto chat = openChat(*alice, bob->id());
    typeDraft(*chat, QStringLiteral("черновик"));
    server.hold(QStringLiteral("/drafts"), "DELETE");

    bool sent = false;
    sendAndNote(chat.get(), &sent);
    // The copy is listed and the whole send is through while the deletion is
    // still held.
    ASSERT_TRUE(waitFor([&] { return sent; }));
    ASSERT_FALSE(chat->messageList().isEmpty());
    EXPECT_EQ(chat->messageList().last().text(), QStringLiteral("черновик"));
    EXPECT_EQ(postedCount(), 1);
    EXPECT_EQ(server.heldCount(), 1);
    EXPECT_TRUE(serverHoldsDraft());
    EXPECT_FALSE(alice->context->preferences().contains(
        DraftService::keyFor(DraftConversation { alice->id(), bob->id(), 0, 0, true })));

    server.releaseHeld(0);
    EXPECT_TRUE(waitFor([&] { return !serverHoldsDraft(); }));
}

TEST_F(ChatSendDraftTest, ADraftWhoseDeletionFailedIsDeletedAtTheNextSendOrOpen)
{
    struct Case
    {
        const char *name;
        bool reopen;
    };
    const Case cases[] = { { "the next send", false }, { "the next open", true } };
    auto chat = openChat(*alice, bob->id());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        typeDraft(*chat, QStringLiteral("первый"));
        server.answerWith(QStringLiteral("/drafts"), 500, "{}", 1, "DELETE");
        runTask(chat->sendMessage());
        ASSERT_TRUE(waitFor([&] { return owesDeletion(); }));
        EXPECT_TRUE(serverHoldsDraft());

        if (c.reopen) {
            chat.reset();
            chat = openChat(*alice, bob->id());
        } else {
            type(*chat, QStringLiteral("второй"));
            runTask(chat->sendMessage());
        }
        EXPECT_TRUE(waitFor([&] { return !serverHoldsDraft() && !owesDeletion(); }));
    }
}

TEST_F(ChatSendDraftTest, ASendIsActivityForTheDeadMansSwitchWithoutASyncedWriteEachTime)
{
    const QString key = QString::fromLatin1(DeadManSwitchService::kLastActivityKey);
    Preferences &prefs = alice->context->preferences();
    auto chat = openChat(*alice, bob->id());
    const std::optional<QString> atOpen = prefs.getString(key);
    ASSERT_TRUE(atOpen);

    // Within the minute after the open, the stored time stands.
    clock->advance(20 * 1000);
    type(*chat, QStringLiteral("сразу"));
    runTask(chat->sendMessage());
    EXPECT_EQ(prefs.getString(key), atOpen);

    clock->advance(DeadManSwitchService::kActivityWriteIntervalMs);
    type(*chat, QStringLiteral("позже"));
    runTask(chat->sendMessage());
    EXPECT_EQ(prefs.getString(key), clock->now().toLocalTime().toString(Qt::ISODateWithMs));
}

} // namespace
