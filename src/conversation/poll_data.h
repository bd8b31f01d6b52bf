#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The "poll_data" of a poll message; options get their 0-based position as id.
struct PollData
{
    QString question;
    QStringList options;
    bool isAnonymous = false;
    bool isQuiz = false;
    int correctId = 0;

    QJsonObject toJson() const
    {
        QJsonArray list;
        for (int i = 0; i < options.size(); ++i)
            list.append(
                QJsonObject { { QStringLiteral("id"), i }, { QStringLiteral("text"), options.at(i) } });
        return QJsonObject {
            { QStringLiteral("question"), question },
            { QStringLiteral("options"), list },
            { QStringLiteral("is_anonymous"), isAnonymous },
            { QStringLiteral("is_quiz"), isQuiz },
            { QStringLiteral("correct_id"), correctId },
        };
    }
};
