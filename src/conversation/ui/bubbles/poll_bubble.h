#pragma once

#include "conversation/poll_tally.h"
#include "conversation/ui/bubbles/message_bubble.h"

// A poll: the question, one bar per option with its share of the votes, the
// total, and a vote for every tap on an option. The bars change only when
// the record does (a "poll_update" or a reload): the bubble keeps nothing.
class PollBubble : public MessageBubble
{
public:
    explicit PollBubble(BubbleInputs inputs);

    const PollTally &tally() const { return m_tally; }
    // The total of the votes as the last row shows it.
    static int countVotes(const QJsonObject &votes) { return PollTally::countVotes(votes); }
    // Sends a vote for the option, without waiting for the answer.
    void onOptionTap(qint64 optionId);

protected:
    std::unique_ptr<Layout> layout(int limit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &control, BubbleHost &host) override;

private:
    PollTally m_tally;
};
