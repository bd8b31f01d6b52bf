#pragma once

#include <QWidget>

class ChatProvider;

// "Умный ИИ-поиск": a question about the chat and the assistant's answer,
// which follows the chat's search state while the dialog is open. Its
// width keeps it inside a window of `windowWidth`.
class ChatHeaderAiSearchDialog : public QWidget
{
public:
    ChatHeaderAiSearchDialog(ChatProvider &chat, int windowWidth);
};
