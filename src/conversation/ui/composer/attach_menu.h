#pragma once

#include <QWidget>

#include <functional>

class ChatProvider;

// What the attach menu's items start, each after the menu has closed.
struct AttachMenuActions
{
    std::function<void()> gallery; // "Медиа"
    std::function<void()> file; // "Файл"
    std::function<void()> stickers; // "Стикеры"
    std::function<void()> gif; // "GIF"
    std::function<void()> soundboard; // "Soundboard"
    std::function<void()> room; // "Интерактив", groups only
    std::function<void()> location; // "Локация"
    std::function<void()> poll; // "Опрос"
    std::function<void()> timer; // "Таймер"
};

// "Прикрепить к сообщению": a grid of four columns of tiles, eight in a
// one-to-one chat and nine in a group. A tap ticks, closes the sheet and
// starts the item. The timer's icon is red while a disappearing timer is set.
class AttachMenu : public QWidget
{
    Q_OBJECT
public:
    AttachMenu(const ChatProvider &chat, AttachMenuActions actions, QWidget *parent = nullptr);

    static constexpr int kColumns = 4;
    // The labels shown for this chat, in order.
    static QStringList labels(bool isGroup);

private:
    AttachMenuActions m_actions;
};
