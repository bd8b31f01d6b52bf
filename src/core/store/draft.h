#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the composer of one conversation held when the user left it. The
// device keeps it as JSON in the preferences (see DraftService); the home list
// reads it from there too.
struct Draft
{
    qint64 myId = 0;
    qint64 targetId = 0; // the peer, as the chat gives it
    qint64 groupId = 0; // 0: no group
    qint64 topicId = 0; // 0: no topic
    QString text; // plain text, trimmed
    std::optional<QString> richText; // the document's Delta as JSON text
    QDateTime updatedAt;

    // Ids that are absent or null read as 0, a missing "updated_at" as `now`.
    // Throws std::invalid_argument for a value of the wrong kind (an id that is
    // no integer, an "updated_at" that is no ISO-8601 text).
    static Draft fromJson(const QJsonObject &json, const QDateTime &now);
    // "updated_at" as ISO-8601 in UTC with milliseconds; "rich_text" null when none.
    QJsonObject toJson() const;
};
