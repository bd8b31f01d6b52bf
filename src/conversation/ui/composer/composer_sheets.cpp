/*
 * Opens the composer's overlays over an anchor widget and passes what the user picks on to the
 * chat or to a send step. The attach menu is the hub: its entries either forward steps the
 * composer supplied or call the other openers here. Scheduling is the one flow that waits for
 * answers, as coroutines that show up to three dialogs in turn and end in a single call of the
 * send step. Widgets and chats can vanish while an overlay is open, so callbacks and coroutines
 * hold them through QPointer and check again before use.
 */
#include "conversation/ui/composer/composer_sheets.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/composer/attach_menu.h"
#include "conversation/ui/composer/date_picker_dialog.h"
#include "conversation/ui/composer/gif_picker_sheet.h"
#include "conversation/ui/composer/poll_editor.h"
#include "conversation/ui/composer/schedule_dialog.h"
#include "conversation/ui/composer/sheet_header.h"
#include "conversation/ui/composer/soundboard_sheet.h"
#include "conversation/ui/composer/sticker_picker_panel.h"
#include "conversation/ui/composer/time_picker_dialog.h"
#include "conversation/ui/composer/timer_sheet.h"
#include "conversation/ui/open_interactive_room.h"
#include "core/app/app_context.h"
#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kScheduleDays = 365;

// Asked after each awaited dialog: the anchor may have been destroyed meanwhile, or may no longer
// lead to a Navigator.
bool shown(const QPointer<QWidget> &anchor)
{
    return anchor && Navigator::of(anchor);
}

// The guards and the send step are taken by value, so they live in the coroutine's frame across
// the suspensions; a reference to a caller's local would dangle after the first one.
QCoro::Task<void> runSchedule(QPointer<QWidget> anchor, QPointer<ChatProvider> chat, ComposerSendStep send)
{
    Navigator *navigator = Navigator::of(anchor);
    if (!navigator || !chat)
        co_return;
    const QVariant choice = co_await navigator->showDialog(new ScheduleDialog(chat->context().clock()));
    if (!shown(anchor) || !chat)
        co_return;
    // The dialog's result is told apart by type first, then by its marker string. A QDateTime is
    // sent as scheduled and not silent; a result that matches none of the branches, such as a
    // dismissal, sends nothing.
    if (choice.typeId() == QMetaType::QDateTime)
        co_await send(choice.toDateTime(), false);
    else if (choice.toString() == QLatin1String(ScheduleDialog::kSilent))
        co_await send(std::nullopt, true);
    else if (choice.toString() == QLatin1String(ScheduleDialog::kPickDateTime))
        co_await scheduleAtDateTime(anchor, *chat, std::move(send));
}

} // namespace

ComposerSendStep chatSendStep(ChatProvider &chat)
{
    QPointer<ChatProvider> guarded(&chat);
    // This lambda only hands on the task that sendMessage returns and is no coroutine itself, so
    // its capture need not outlive the call.
    return [guarded](std::optional<QDateTime> scheduledAt, bool silent) -> QCoro::Task<void> {
        if (guarded)
            return guarded->sendMessage(silent, scheduledAt);
        // With the chat gone the caller still gets a task it can await, one that finishes at once.
        // The inner lambda captures nothing because its closure is destroyed right after the call.
        return []() -> QCoro::Task<void> { co_return; }();
    };
}

void showAttachMenu(QWidget *anchor, ChatProvider &chat, ComposerAttachSteps steps)
{
    QPointer<QWidget> a(anchor);
    QPointer<ChatProvider> c(&chat);
    AttachMenuActions actions;
    actions.gallery = steps.attachFromGallery;
    actions.file = steps.pickFile;
    actions.stickers = [a, c] {
        if (a && c)
            showStickerSheet(a, *c);
    };
    actions.gif = [a, c] {
        if (a && c)
            showGifPicker(a, *c);
    };
    actions.soundboard = [a] {
        if (a)
            showSoundboardSheet(a);
    };
    actions.room = [a, c] {
        if (a && c)
            openComposerInteractiveRoom(a, *c);
    };
    actions.location = steps.shareLocation;
    actions.poll = [a, c] {
        if (a && c)
            showPollEditor(a, *c);
    };
    actions.timer = [a, c] {
        if (a && c)
            showTimerSheet(a, *c);
    };
    openComposerSheet(anchor, new AttachMenu(chat, std::move(actions)));
}

void showScheduleDialog(QWidget *anchor, ChatProvider &chat, ComposerSendStep send)
{
    detach(runSchedule(anchor, &chat, std::move(send)), QStringLiteral("MessageComposer: schedule"));
}

QCoro::Task<void> scheduleAtDateTime(QWidget *anchorWidget, ChatProvider &chatRef, ComposerSendStep send)
{
    // The arguments are put under guard before the first co_await; past that point the raw pointer
    // and reference are not used again.
    QPointer<QWidget> anchor(anchorWidget);
    QPointer<ChatProvider> chat(&chatRef);
    Clock &clock = chatRef.context().clock();
    Navigator *navigator = Navigator::of(anchor);
    if (!navigator)
        co_return;
    const QDate today = clock.now().toLocalTime().date();
    const QVariant date
        = co_await navigator->showDialog(new DatePickerDialog(today, today.addDays(kScheduleDays)));
    if (!date.isValid() || !shown(anchor) || !chat)
        co_return;
    // Looked up afresh, since the Navigator found before the date dialog may not be the anchor's
    // any more.
    navigator = Navigator::of(anchor);
    const QVariant time
        = co_await navigator->showDialog(new TimePickerDialog(clock.now().toLocalTime().time()));
    if (!time.isValid() || !shown(anchor) || !chat)
        co_return;
    const QDateTime moment(date.toDate(), time.toTime());
    // Only a strictly earlier moment is refused: 14:30:00 today fails at 14:30:20, while a moment
    // equal to now is sent. The clock is read again here because time passed in the dialogs.
    if (moment < clock.now()) {
        showSnack(anchor, QStringLiteral("Выберите время в будущем!"), true);
        co_return;
    }
    co_await send(moment, false);
}

void showTimerSheet(QWidget *anchor, ChatProvider &chat)
{
    openComposerSheet(anchor, new TimerSheet(chat));
}

void showPollEditor(QWidget *anchor, ChatProvider &chat)
{
    openComposerDialog(anchor, new PollEditor(chat, anchor));
}

void showStickerSheet(QWidget *anchor, ChatProvider &chat)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("stickerSheet"));
    QVBoxLayout *column = makeSheetColumn(sheet, QString());
    QPointer<ChatProvider> c(&chat);
    QPointer<QWidget> s(sheet);
    column->addWidget(new StickerPickerPanel(
        [c, s](const QString &sticker) {
            // Sheet and chat are guarded separately, so the sticker is still attached if the sheet
            // has already gone.
            if (s)
                closeComposerOverlay(s);
            if (c)
                c->attachFile(sticker, QStringLiteral("sticker"));
        },
        sheet));
    openComposerSheet(anchor, sheet);
}

void showGifPicker(QWidget *anchor, ChatProvider &chat)
{
    Navigator *navigator = Navigator::of(anchor);
    // The sheet is sized from the navigator's host, or for 600 px when the anchor has no
    // Navigator.
    const int height = navigator ? navigator->host()->height() : 600;
    openComposerSheet(anchor, new GifPickerSheet(chat.context(), chat, height));
}

void showSoundboardSheet(QWidget *anchor)
{
    openComposerSheet(anchor, new SoundboardSheet);
}

void openComposerInteractiveRoom(QWidget *anchor, ChatProvider &chat)
{
    openInteractiveRoom(anchor, chat.context(), chat.groupId(), QStringLiteral("Интерактивный хаб"));
}
