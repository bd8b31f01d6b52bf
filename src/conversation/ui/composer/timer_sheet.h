#pragma once

#include <QPointer>
#include <QWidget>

class ChatProvider;

// "Автоудаление сообщений": off, one minute, one hour, or burn after
// reading. The current choice carries a check mark; a tap applies its choice
// to the chat and closes the sheet.
class TimerSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TimerSheet(ChatProvider &chat, QWidget *parent = nullptr);

    // The labels in their order, and which of them is current for the chat.
    static const QStringList &labels();
    static int currentChoice(const ChatProvider &chat);

private:
    void choose(int index);

    QPointer<ChatProvider> m_chat;
};
