#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QJsonValue;

// The numbers a poll message shows: its question, its options and, per
// option, the votes, whether the user is among the voters and the share.
// Read from the message record alone, so that a rebuilt bubble after a
// "poll_update" shows exactly what the record holds.
class PollTally
{
public:
    struct Option
    {
        qint64 id = 0;
        QString text;
    };

    struct OptionCount
    {
        int votes = 0;
        bool mine = false;
        // votes ÷ total, 0 when nobody voted: how far the bar is filled.
        double fraction = 0;
        // votes × 100 ÷ total rounded down, in integers: a real-number cut
        // shows 28 for 29 votes of 100.
        int percent = 0;
    };

    PollTally() = default;
    // "poll_data" and "poll_votes" of the record; myId decides "mine".
    PollTally(const QJsonObject &record, qint64 myId);

    // A map as it is, or a non-empty text holding the JSON of a map; anything
    // else is an empty map.
    static QJsonObject readMap(const QJsonValue &value);
    // The sum of the lengths of all list values; other values do not count.
    static int countVotes(const QJsonObject &votes);

    // The question, or "Опрос" when there is none.
    QString question() const { return m_question; }
    const QList<Option> &options() const { return m_options; }
    int totalVotes() const { return m_total; }
    // Percentages are shown only once somebody voted.
    bool showsPercent() const { return m_total > 0; }
    OptionCount count(qint64 optionId) const;
    // The percentage as the row shows it: "66%".
    QString percentText(qint64 optionId) const;

private:
    QString m_question;
    QList<Option> m_options;
    QJsonObject m_votes;
    QString m_myId;
    int m_total = 0;
};
