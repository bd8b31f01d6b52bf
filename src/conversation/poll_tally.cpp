#include "conversation/poll_tally.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// An option's id is an integral JSON number; options from older clients that
// are bare texts, or that lack an id, take their position, which is how ids
// are given at creation.
qint64 optionIdOf(const QJsonValue &id, qint64 position)
{
    if (!id.isDouble())
        return position;
    const double value = id.toDouble();
    if (value != std::floor(value) || std::abs(value) > 9.0e15)
        return position;
    return qint64(value);
}

} // namespace

QJsonObject PollTally::readMap(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString() || value.toString().isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

int PollTally::countVotes(const QJsonObject &votes)
{
    qsizetype total = 0;
    for (auto it = votes.constBegin(); it != votes.constEnd(); ++it) {
        if (it.value().isArray())
            total += it.value().toArray().size();
    }
    return int(total);
}

PollTally::PollTally(const QJsonObject &record, qint64 myId)
    : m_myId(QString::number(myId))
{
    const QJsonObject data = readMap(record.value(QLatin1String("poll_data")));
    const QJsonValue question = data.value(QLatin1String("question"));
    m_question = question.isString() ? question.toString() : QStringLiteral("Опрос");

    // "options" that is no list shows no options rather than guessing.
    const QJsonArray options = data.value(QLatin1String("options")).toArray();
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QJsonValue entry = options.at(i);
        if (entry.isString()) {
            m_options.append(Option { i, entry.toString() });
        } else if (entry.isObject()) {
            const QJsonObject option = entry.toObject();
            m_options.append(Option { optionIdOf(option.value(QLatin1String("id")), i),
                option.value(QLatin1String("text")).toString() });
        }
    }

    m_votes = readMap(record.value(QLatin1String("poll_votes")));
    m_total = countVotes(m_votes);
}

PollTally::OptionCount PollTally::count(qint64 optionId) const
{
    OptionCount result;
    const QJsonValue listed = m_votes.value(QString::number(optionId));
    if (!listed.isArray())
        return result;
    const QJsonArray voters = listed.toArray();
    result.votes = int(voters.size());
    // Only the text form of the id is the user's: a number in the list is
    // somebody else's record and never marks the row.
    result.mine = voters.contains(QJsonValue(m_myId));
    if (m_total > 0) {
        result.fraction = double(result.votes) / m_total;
        result.percent = int(qint64(result.votes) * 100 / m_total);
    }
    return result;
}

QString PollTally::percentText(qint64 optionId) const
{
    return QString::number(count(optionId).percent) + QLatin1Char('%');
}
