#pragma once

#include "core/store/chat_message.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct SendMessageRequest;

// What the list shows of a message before the server has it and the request
// does not carry: the copy's own id, the sender, the time, and the texts as
// the user wrote them (the request may hold them sealed).
struct LocalCopySource
{
    qint64 localId = 0;
    qint64 myId = 0;
    QDateTime time;
    QString text;
    std::optional<QString> richText;
    // Sealed on the wire: a stored copy must never be posted in clear.
    bool sealed = false;
};

// The one local copy of a message being sent, pending, with every key the
// list and the offline queue read; a text, a file and a poll alike.
ChatMessage buildLocalCopy(const SendMessageRequest &request, const LocalCopySource &source);
