#pragma once

#include <QString>

#include <stdexcept>

// A send that could not go out for a reason the user should see (the peer's
// key could not be read, the chat changed before the text was sealed).
// Nothing was posted. what() is UTF-8.
class ChatError : public std::runtime_error
{
public:
    explicit ChatError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromUtf8(what()); }

    // The user switched chats while a send was being prepared: what was
    // sealed for one chat must never go out in another.
    static ChatError chatChangedBeforeSending()
    {
        return ChatError(QStringLiteral("Чат сменился до отправки сообщения"));
    }
};
