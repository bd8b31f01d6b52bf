#pragma once

#include "core/store/chat_message.h"

#include <QJsonObject>
#include <QList>

// A message record with an id and a text, and the keys `extra` adds.
inline ChatMessage message(qint64 id, const QString &text, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("text"), text);
    return ChatMessage(extra);
}

// The ids of a list, in its order (0 for a message without one).
inline QList<qint64> ids(const QList<ChatMessage> &messages)
{
    QList<qint64> out;
    for (const ChatMessage &m : messages)
        out.append(m.id().value_or(0));
    return out;
}
