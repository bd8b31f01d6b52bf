// The poll bubble: bars and totals from the record, votes by real clicks.
#include "conversation/ui/bubble_fixture.h"
#include "conversation/ui/bubbles/poll_bubble.h"
#include "support/log_capture.h"

#include <QJsonArray>

namespace {

// The option ids equal their places in the list, 0 to 2, so a test can use one number both as a
// control's index and as the option id sent in a vote.
const QJsonObject kPollData { { "question", "Когда?" },
    { "options",
        QJsonArray { QJsonObject { { "id", 0 }, { "text", "сегодня" } },
            QJsonObject { { "id", 1 }, { "text", "завтра" } },
            QJsonObject { { "id", 2 }, { "text", "никогда" } } } } };

// Stores one poll from bob to alice on the test server and opens her chat with him. The tests
// build bubbles from the listed record or from hand-written ones.
class PollBubbleTest : public BubbleTest
{
protected:
    // The poll is stored before the chat is opened, and its id is kept so that listedPoll() can
    // find it again.
    void SetUp() override
    {
        BubbleTest::SetUp();
        pollId = putMessage(bob->id(), alice->id(), "Опрос: Когда?",
            { { "message_type", "poll" }, { "poll_data", kPollData } })
                     .value("id")
                     .toInteger();
        chat = openChat(*alice, bob->id());
        // The connection is needed by the tests that wait for a poll_update to change the listed
        // message.
        ASSERT_TRUE(alice->connect());
    }
    void TearDown() override
    {
        // The chat was opened on alice, who belongs to the base fixture, so it is released before
        // the base tears down.
        chat.reset();
        BubbleTest::TearDown();
    }

    // Searches the list anew on each call, so a caller in a wait loop sees the latest record. An
    // empty object comes back while the poll is not listed.
    QJsonObject listedPoll() const
    {
        for (const ChatMessage &message : chat->messageList()) {
            if (message.id() == pollId)
                return message.json();
        }
        return {};
    }

    qint64 pollId = 0;
    std::unique_ptr<ChatProvider> chat;
};

TEST_F(PollBubbleTest, EachClickSendsAVoteAndTheBarsMoveOnlyWithThePollUpdate)
{
    auto &bubble = make<PollBubble>(inputsFor(listedPoll(), chat.get()));
    BubbleHostWidget *widget = host(bubble);
    const QList<BubbleControl> controls = widget->controls();
    ASSERT_EQ(controls.size(), 3);
    EXPECT_EQ(controls.at(1).id, 1);

    // Taken before the first click, so the later comparison is pixel by pixel against the unvoted
    // look.
    const QImage before = widget->grab().toImage();
    // The same option twice: two requests, whatever is already chosen.
    click(widget, widget->centreOf(BubbleControl::Kind::pollOption, 1));
    click(widget, widget->centreOf(BubbleControl::Kind::pollOption, 1));
    // Clicks send their requests asynchronously. Waiting for the count of two shows that the
    // repeated choice was neither dropped nor merged.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/vote_poll") == 2; }));
    EXPECT_EQ(widget->grab().toImage(), before) << "the bubble itself changes nothing";

    // The update arrives separately from the clicks, so a new tally is made from the list on each
    // try until option 1 is marked as alice's own.
    ASSERT_TRUE(waitFor([&] { return PollTally(listedPoll(), alice->id()).count(1).mine; }))
        << "the poll_update reached the list";
    // The hosted bubble was built from the old record, so the new totals are read from a second
    // one built from the updated record.
    PollBubble updated(inputsFor(listedPoll(), chat.get()));
    // Two requests from one voter count once: option 1 has 1 of 1 votes, 100%, and option 0 has 0
    // of 1, 0%.
    EXPECT_EQ(updated.tally().totalVotes(), 1) << "one vote per voter on the server";
    EXPECT_EQ(updated.tally().percentText(1), QStringLiteral("100%"));
    EXPECT_EQ(updated.tally().percentText(0), QStringLiteral("0%"));
}

TEST_F(PollBubbleTest, AFailedVoteIsOnlyLogged)
{
    server.answerWithJson("/vote_poll", 500, QJsonObject {});
    auto &bubble = make<PollBubble>(inputsFor(listedPoll(), chat.get()));
    BubbleHostWidget *widget = host(bubble);
    // Capturing starts before the click, so the error line cannot slip past it.
    LogCapture log;
    click(widget, widget->centreOf(BubbleControl::Kind::pollOption, 0));
    // The failure must have been handled before the next checks, or the missing snack bar would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] { return log.contains("Vote error: "); }));
    EXPECT_EQ(PollTally(listedPoll(), alice->id()).totalVotes(), 0);
    EXPECT_TRUE(window->navigator()->currentSnackBar() == nullptr);
}

TEST_F(PollBubbleTest, RowsFollowTheRecordAndJunkGivesAnEmptyPoll)
{
    struct Case
    {
        const char *name;
        QJsonValue data, votes;
        int rows;
        QString question;
        int total;
    };
    // Votes map an option id to its voters. Option 0 has two and option 1 has one, while the text
    // under option 2 is no list and adds none: 2 + 1 + 0 = 3.
    const QJsonObject votes { { "0", QJsonArray { "5", "7" } }, { "1", QJsonArray { "9" } }, { "2", "x" } };
    // Data and votes may each be a map or JSON text. A missing question falls back to "Опрос", and
    // votes still count to 3 when the options are unusable and no row is shown.
    const Case cases[] = {
        { "a map", kPollData, votes, 3, "Когда?", 3 },
        { "JSON text", QString::fromUtf8(QJsonDocument(kPollData).toJson()),
            QString::fromUtf8(QJsonDocument(votes).toJson()), 3, "Когда?", 3 },
        { "junk data and votes", "{not json", "[1,2]", 0, "Опрос", 0 },
        { "no options", QJsonObject { { "question", "Пусто" } }, QJsonValue(), 0, "Пусто", 0 },
        { "options that are no list", QJsonObject { { "options", "a,b" } }, votes, 0, "Опрос", 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &bubble = make<PollBubble>(
            inputsFor({ { "id", 1 }, { "sender_id", bob->id() }, { "message_type", "poll" },
                          { "poll_data", c.data }, { "poll_votes", c.votes } },
                chat.get()));
        EXPECT_EQ(bubble.tally().question(), c.question);
        EXPECT_EQ(bubble.tally().totalVotes(), c.total);
        BubbleHostWidget widget(&bubble, 500);
        EXPECT_EQ(widget.controls().size(), c.rows);
        // Painting is forced for each case, so that an empty or broken poll is drawn as well as
        // measured.
        widget.grab();
    }
    // Rows stack down the bubble, one per option, in order.
    PollBubble three(inputsFor({ { "id", 1 }, { "poll_data", kPollData } }, chat.get()));
    BubbleHostWidget widget(&three, 500);
    const QList<BubbleControl> rows = widget.controls();
    ASSERT_EQ(rows.size(), 3);
    // QRect::bottom() is top + height - 1, hence the extra 1. With a first row at top 0 and height
    // 42, bottom is 41, and a second row at 52 gives 52 - 41 - 1 = 10.
    EXPECT_EQ(rows.at(1).rect.top() - rows.at(0).rect.bottom() - 1, 10);
    EXPECT_EQ(rows.at(0).rect.height(), 42);
}

} // namespace
