#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class ChatProvider;
class QWidget;

// The composer's menu, dialogs and sheets, each opened over `anchor` (the
// composer on screen, the way to its Navigator) for `chat`. Each is built
// fresh at every opening; nothing of it survives its closing.

// The composer's send step (MessageComposerView::onSend): a moment for a
// scheduled send, and whether it goes silently.
using ComposerSendStep = std::function<QCoro::Task<void>(std::optional<QDateTime> scheduledAt, bool silent)>;

// What the attach menu starts that the composer itself owns.
struct ComposerAttachSteps
{
    ComposerSendStep send;
    std::function<void()> attachFromGallery; // "Медиа"
    std::function<void()> pickFile; // "Файл"
    std::function<void()> shareLocation; // "Локация"
};

void showAttachMenu(QWidget *anchor, ChatProvider &chat, ComposerAttachSteps steps);
// "Запланировать отправку": the picked date and time, a silent send, or a
// relative delay, each through `send`.
void showScheduleDialog(QWidget *anchor, ChatProvider &chat, ComposerSendStep send);
// The date picker (today … today + 365 days), then the time picker; a moment
// before now gives "Выберите время в будущем!" and sends nothing.
QCoro::Task<void> scheduleAtDateTime(QWidget *anchor, ChatProvider &chat, ComposerSendStep send);
void showTimerSheet(QWidget *anchor, ChatProvider &chat);
void showPollEditor(QWidget *anchor, ChatProvider &chat);
// A picked sticker becomes the pending attachment ("sticker"); the next send
// sends it.
void showStickerSheet(QWidget *anchor, ChatProvider &chat);
void showGifPicker(QWidget *anchor, ChatProvider &chat);
void showSoundboardSheet(QWidget *anchor);
// The group's room titled "Интерактивный хаб" (nothing outside a group).
void openComposerInteractiveRoom(QWidget *anchor, ChatProvider &chat);

// The send step of a composer-less host: the chat's own send.
ComposerSendStep chatSendStep(ChatProvider &chat);
