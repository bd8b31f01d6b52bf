// What a poll message shows, read from its record alone.
#include "conversation/poll_tally.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Poll records are built from JSON literals and handed to a PollTally together with the user id 5,
// and the counts, percentages and options it reports are compared with expected values. JSON that
// does not parse to an object gives an empty one here, so a typing error in a literal shows up as
// an empty poll. pollWith() puts any votes value beside a fixed poll of three options, while the
// tests of damaged data write both fields themselves.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The option ids 0 to 2 correspond to the text keys "0" to "2" in the votes.
QJsonObject pollWith(const QJsonValue &votes)
{
    return QJsonObject {
        { "message_type", "poll" },
        { "poll_data",
            parse(R"({"question": "Когда?", "options": [{"id": 0, "text": "a"}, {"id": 1, "text": "b"},
                {"id": 2, "text": "c"}]})") },
        { "poll_votes", votes },
    };
}

// Only options 0 and 1 have expected values; votes for option 2 would show in the total.
struct RowCase
{
    const char *name;
    const char *votes;
    int total;
    // votes, percent and mine of options 0 and 1
    int votes0, percent0;
    bool mine0;
    int votes1, percent1;
    bool mine1;
};

TEST(PollTallyTest, RowsCountVotesCutPercentagesInIntegersAndKnowOnlyTheTextIdAsMine)
{
    // Percentages are cut, not rounded: 2 * 100 / 3 is 66 and 1 * 100 / 3 is 33, so they need not
    // add up to 100. A numeric 5 still counts as a vote, but only the text "5" makes it the user's
    // own.
    const RowCase cases[] = {
        { "two against one, mine among the two", R"({"0": ["5", "7"], "1": ["9"]})", 3, 2, 66, true, 1, 33,
            false },
        { "mine alone against an empty list", R"({"0": ["5"], "1": []})", 1, 1, 100, true, 0, 0, false },
        { "my id as a number is somebody's record, not mine", R"({"0": [5], "1": ["9"]})", 2, 1, 50, false, 1,
            50, false },
        { "values that are no list do not count", R"({"0": ["5"], "1": "9", "2": {"x": 1}})", 1, 1, 100, true,
            0, 0, false },
        { "nobody voted", R"({})", 0, 0, 0, false, 0, 0, false },
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PollTally tally(pollWith(parse(c.votes)), 5);
        EXPECT_EQ(tally.totalVotes(), c.total);
        EXPECT_EQ(tally.showsPercent(), c.total > 0);
        const PollTally::OptionCount first = tally.count(0);
        const PollTally::OptionCount second = tally.count(1);
        EXPECT_EQ(first.votes, c.votes0);
        EXPECT_EQ(first.percent, c.percent0);
        EXPECT_EQ(first.mine, c.mine0);
        EXPECT_EQ(second.votes, c.votes1);
        EXPECT_EQ(second.percent, c.percent1);
        EXPECT_EQ(second.mine, c.mine1);
        // The fraction keeps full precision, unlike the cut percentage, and is 0 when nobody
        // voted.
        EXPECT_DOUBLE_EQ(first.fraction, c.total ? double(c.votes0) / c.total : 0.0);
    }
}

TEST(PollTallyTest, TwentyNineVotesOfAHundredShowTwentyNinePercentNotTwentyEight)
{
    // 29 / 100 * 100 is 28.999… in doubles; every count up to 100 must come out exact.
    for (int votes = 0; votes <= 100; ++votes) {
        QJsonArray chosen, others;
        for (int i = 0; i < votes; ++i)
            chosen.append(QString::number(1000 + i));
        for (int i = votes; i < 100; ++i)
            others.append(QString::number(1000 + i));
        // The hundred voters are split between two options, so the total stays 100 and each
        // percentage must equal its count. Their ids start at 1000 and never match the user's.
        const PollTally tally(pollWith(QJsonObject { { "0", chosen }, { "1", others } }), 5);
        ASSERT_EQ(tally.count(0).percent, votes);
        ASSERT_EQ(tally.percentText(1), QString::number(100 - votes) + "%");
    }
}

TEST(PollTallyTest, DataAndVotesAreReadFromMapsOrJsonTextAndJunkGivesAnEmptyPoll)
{
    // Stored copies may keep both fields as JSON text.
    const PollTally fromText(
        QJsonObject {
            { "poll_data", R"({"question": "Q", "options": [{"id": 0, "text": "x"}]})" },
            { "poll_votes", R"({"0": ["5"]})" },
        },
        5);
    EXPECT_EQ(fromText.question(), "Q");
    ASSERT_EQ(fromText.options().size(), 1);
    EXPECT_EQ(fromText.options().first().text, "x");
    EXPECT_TRUE(fromText.count(0).mine);

    // The text "[1, 2]" is valid JSON but no object, so it is rejected like the rest. Each value
    // is tried in both fields at once.
    const QJsonValue junk[] = { QJsonValue(), QJsonValue(3), QJsonValue("not json"), QJsonValue("[1, 2]"),
        QJsonValue(""), QJsonArray { 1 } };
    for (const QJsonValue &value : junk) {
        const PollTally tally(QJsonObject { { "poll_data", value }, { "poll_votes", value } }, 5);
        // A poll without a readable question gets this default title.
        EXPECT_EQ(tally.question(), QStringLiteral("Опрос"));
        EXPECT_TRUE(tally.options().isEmpty());
        EXPECT_EQ(tally.totalVotes(), 0);
        EXPECT_FALSE(tally.showsPercent());
    }

    // Options that are no list show none; entries keep their ids, bare texts
    // and entries without an id take their position, anything else is skipped.
    EXPECT_TRUE(PollTally(QJsonObject { { "poll_data", parse(R"({"options": {"0": "a"}})") } }, 5)
                    .options()
                    .isEmpty());
    const PollTally mixed(QJsonObject { { "poll_data",
                              parse(R"({"options": ["a", {"id": 7, "text": "b"}, 3, {"text": "c"}]})") } },
        5);
    // The number 3 is skipped but still takes up position 2, so "c" gets id 3, its place in the
    // source array, and not 2.
    ASSERT_EQ(mixed.options().size(), 3);
    EXPECT_EQ(mixed.options().at(0).id, 0);
    EXPECT_EQ(mixed.options().at(1).id, 7);
    EXPECT_EQ(mixed.options().at(2).id, 3);
    EXPECT_EQ(mixed.options().at(2).text, "c");
}

} // namespace
