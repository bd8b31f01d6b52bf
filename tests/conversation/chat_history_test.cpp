// The list of one conversation without a server: merging after a reconnect
// and the local copies that survive a new page.
#include "conversation/chat_history.h"
#include "conversation/message_records.h"

#include <gtest/gtest.h>

namespace {

// Each case lists its ids with "old" texts and then merges a page with "new" ones. In the first
// case the oldest fetched id is 2, so 3, listed but not returned, must go, while 1 lies below the
// fetched range and stays: a page says nothing about messages older than its first.
TEST(ChatHistory, AResyncMergeDropsWhatTheServerNoLongerHasFromItsOldestFetchedIdOn)
{
    struct Case
    {
        const char *name;
        QList<qint64> listed;
        QList<qint64> fetched;
        QList<qint64> expected;
    };
    const QList<Case> cases = {
        { "ids at or above the oldest fetched that were not returned go", { 1, 2, 3, 4 }, { 2, 4, 5 },
            { 1, 2, 4, 5 } },
        { "local copies stay, before every server message", { -20, 1, 3, -10 }, { 3, 4 },
            { -20, -10, 1, 3, 4 } },
        { "new messages are appended in order", { 1, 2 }, { 10, 11 }, { 1, 2, 10, 11 } },
        { "into an empty list", {}, { 7, 5 }, { 5, 7 } },
    };
    // The expected lists fix the order too: ids end up ascending, so the negative ids of local
    // copies come first, and a page given as 7, 5 is listed as 5, 7.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatHistory history;
        for (qint64 id : c.listed)
            history.append(message(id, QStringLiteral("old %1").arg(id)));
        QList<ChatMessage> fetched;
        for (qint64 id : c.fetched)
            fetched.append(message(id, QStringLiteral("new %1").arg(id)));
        history.merge(fetched);
        EXPECT_EQ(ids(history.messages()), c.expected);
        // An id on both sides must take the server's version. In the first case 2 and 4 were
        // listed as "old 2" and "old 4" and have to read "new 2" and "new 4" afterwards.
        for (const ChatMessage &m : history.messages()) {
            if (c.fetched.contains(*m.id())) {
                EXPECT_EQ(m.text(), QStringLiteral("new %1").arg(*m.id()));
            }
        }
    }
}

// A local copy is no part of a server page, so its absence there proves nothing. Whether it stays
// depends on the state of its post and on the ids the offline queue still holds, which the caller
// passes in.
TEST(ChatHistory, ANewPageKeepsCopiesBeingPostedAndFailedOnesTheQueueHasNotSent)
{
    ChatHistory history;
    history.append(message(1, QStringLiteral("старое")));
    for (const qint64 id : { -30, -20, -10 }) {
        history.postStarted(id);
        history.append(message(id, QStringLiteral("копия %1").arg(id)));
    }
    // -30 failed and went to the box, -20 failed without reaching it, -10
    // is still on its way.
    history.postEnded(-30, true, true);
    history.postEnded(-20, true, false);

    // The last argument names the server ids listed before the page was fetched. Taken at this
    // moment it contains 1, so 1, missing from the page, counts as gone. Unlike merge(), this call
    // puts local copies behind the page, here as -10, -20, -30.
    history.showNewest({ message(2, QStringLiteral("новое")) }, { -30 }, history.serverIds());
    EXPECT_EQ(ids(history.messages()), (QList<qint64> { 2, -10, -20, -30 }));
    EXPECT_EQ(history.messages().at(2).status(), QLatin1String(ChatMessage::kStatusError));

    // The offline queue sent -30: it leaves at once and with the next page.
    EXPECT_TRUE(history.dropResentCopies({}));
    // With no id waiting any more, -30 goes because it had been handed to the queue. -20 never
    // was, so an empty queue says nothing about it, and -10 is still being posted.
    EXPECT_EQ(ids(history.messages()), (QList<qint64> { 2, -10, -20 }));
    EXPECT_FALSE(history.hasQueuedCopies());
    // A post that ended without failing no longer protects its copy, so the next page drops -10.
    // -20 remains, since nothing else holds its text.
    history.postEnded(-10, false, false);
    history.showNewest({ message(3, QStringLiteral("с сервера")) }, {}, history.serverIds());
    EXPECT_EQ(ids(history.messages()), (QList<qint64> { 3, -20 }));
}

TEST(ChatHistory, ANewPageKeepsWhatCameWhileItWasFetchedButNotWhatTheServerDeleted)
{
    ChatHistory history;
    history.append(message(1, QStringLiteral("на странице")));
    history.append(message(2, QStringLiteral("удалено на сервере")));
    history.postStarted(-10);
    history.append(message(-10, QStringLiteral("отправляется")));
    // This snapshot has to be taken before the live message arrives. It contains 1 and 2, which is
    // how the list later tells 2, known before the fetch and missing from the page, from 7 and 8,
    // which the page could not know yet.
    const QSet<qint64> listedBeforeFetch = history.serverIds();

    // While the page was on its way: a live message, and the post of -10
    // ended with the server's copy in its place.
    history.append(message(7, QStringLiteral("живое")));
    history.postEnded(-10, false, false);
    ASSERT_NE(history.find(-10), nullptr);
    *history.find(-10) = message(8, QStringLiteral("отправляется"));

    history.showNewest({ message(1, QStringLiteral("на странице")), message(3, QStringLiteral("новое")) }, {},
        listedBeforeFetch);
    EXPECT_EQ(ids(history.messages()), (QList<qint64> { 1, 3, 7, 8 }));
}

// Each record is tried against both chats. The fraction case names group 9 and would fit the group
// but for its id of 5.5, and the id "5" is refused as text, not converted.
TEST(ChatHistory, OnlyRecordsWithAPositiveWholeIdBetweenThisChatsPartiesAreAccepted)
{
    ChatConversation direct;
    direct.myId = 1;
    direct.peerId = 2;
    ChatConversation group;
    group.myId = 1;
    group.groupId = 9;
    group.isGroup = true;
    struct Case
    {
        const char *name;
        QJsonObject record;
        bool direct;
        bool group;
    };
    const Case cases[] = {
        { "from the peer", { { "id", 5 }, { "sender_id", 2 }, { "receiver_id", 1 } }, true, false },
        { "to the peer", { { "id", 5 }, { "sender_id", 1 }, { "receiver_id", 2 } }, true, false },
        { "between others", { { "id", 5 }, { "sender_id", 2 }, { "receiver_id", 3 } }, false, false },
        { "of the group", { { "id", 5 }, { "sender_id", 2 }, { "group_id", 9 } }, false, true },
        { "of another group", { { "id", 5 }, { "sender_id", 2 }, { "group_id", 8 } }, false, false },
        { "a text id", { { "id", "5" }, { "sender_id", 2 }, { "receiver_id", 1 } }, false, false },
        { "a negative id", { { "id", -5 }, { "sender_id", 2 }, { "receiver_id", 1 } }, false, false },
        { "a fraction", { { "id", 5.5 }, { "sender_id", 2 }, { "group_id", 9 } }, false, false },
        { "no id", { { "sender_id", 2 }, { "receiver_id", 1 } }, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatHistory::acceptsServerRecord(c.record, direct, "test"), c.direct);
        EXPECT_EQ(ChatHistory::acceptsServerRecord(c.record, group, "test"), c.group);
    }
}

} // namespace
