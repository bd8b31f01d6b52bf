/*
 * Ties the composer's buttons to the sheets they open and supplies its two formatting bars.
 * standardComposerHooks() returns a table of functions; those that open sheets hand on callbacks
 * holding a guarded pointer to the composer, which may be gone by the time they run. Attaching and
 * video notes go back through the composer's view and runReported(), while the send step returns
 * its task to whoever called it.
 */
#include "conversation/ui/composer/composer_hooks.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/composer/composer_sheets.h"
#include "conversation/ui/composer/formatting_toolbar.h"
#include "conversation/ui/composer/message_composer.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/quick_format_bar.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "media/ui/video_note_recorder.h"

#include <QPointer>

namespace {

// A task with no work, for callers that must get something to await when the composer is gone.
QCoro::Task<void> nothing()
{
    co_return;
}

// The composer's send step, for sheets that may outlive the composer.
ComposerSendStep sendStep(MessageComposer &composer)
{
    // This lambda is not a coroutine itself: it returns the view's task. A coroutine lambda would
    // read its captures from the closure, which could be destroyed while the task is suspended.
    return [composer = QPointer<MessageComposer>(&composer)](
               std::optional<QDateTime> scheduledAt, bool silent) -> QCoro::Task<void> {
        if (!composer)
            return nothing();
        return composer->view().onSend(std::move(scheduledAt), silent);
    };
}

void showAttachMenuOf(MessageComposer &composer)
{
    const QPointer<MessageComposer> guarded(&composer);
    // Each step checks the pointer when it runs, not when the menu opens, because the composer can
    // disappear in between.
    ComposerAttachSteps steps;
    steps.send = sendStep(composer);
    steps.attachFromGallery = [guarded] {
        if (guarded)
            guarded->runReported(
                guarded->view().attachFromGallery(), QStringLiteral("gallery"), ComposerFailure::send());
    };
    steps.pickFile = [guarded] {
        if (guarded)
            guarded->runReported(guarded->view().pickFile(), QStringLiteral("file"), ComposerFailure::send());
    };
    steps.shareLocation = [guarded] {
        if (guarded)
            guarded->runReported(
                guarded->view().shareLocation(), QStringLiteral("location"), ComposerFailure::send());
    };
    showAttachMenu(&composer, composer.chat(), std::move(steps));
}

// The pointer is taken by value so that it lives in the coroutine's frame; a reference could
// dangle after the first suspension.
QCoro::Task<void> openVideoNoteSheet(QPointer<MessageComposer> composer)
{
    Navigator *navigator = composer ? Navigator::of(composer) : nullptr;
    if (!navigator)
        co_return;
    const QPointer<Navigator> guardedNavigator(navigator);
    // Its cancel closes the sheet it lies in.
    auto sheet = std::make_shared<QPointer<VideoNoteRecorder>>();
    // The cancel callback needs the recorder, which does not exist until this constructor returns.
    // Both share a slot that is filled right afterwards and turns null if the recorder is
    // destroyed.
    auto *recorder = new VideoNoteRecorder(
        [composer](const QString &file) {
            if (!composer)
                return;
            composer->runReported(
                composer->view().sendVideoNote(file), QStringLiteral("video note"), ComposerFailure::send());
        },
        [guardedNavigator, sheet] {
            if (guardedNavigator && *sheet)
                guardedNavigator->closeOverlay(*sheet);
        });
    *sheet = recorder;
    // The raw navigator is used only up to this first suspension; the cancel callback, which runs
    // later, has the guarded one.
    co_await navigator->showBottomSheet(recorder);
}

} // namespace

ComposerHooks standardComposerHooks()
{
    ComposerHooks hooks;
    hooks.showAttachMenu = showAttachMenuOf;
    hooks.showScheduleDialog = [](MessageComposer &composer) {
        showScheduleDialog(&composer, composer.chat(), sendStep(composer));
    };
    hooks.showVideoNoteSheet = [](MessageComposer &composer) {
        // The hook returns nothing, so the task is detached and runs on by itself under this
        // label.
        detach(openVideoNoteSheet(QPointer<MessageComposer>(&composer)),
            QStringLiteral("MessageComposer: video note"));
    };
    hooks.makeQuickFormatBar = [](RichTextController &controller, QWidget *parent) -> QWidget * {
        return new QuickFormatBar(controller, parent);
    };
    hooks.makeFormattingToolbar = [](RichTextController &controller, QWidget *parent) -> QWidget * {
        return new FormattingToolbar(controller, parent);
    };
    return hooks;
}
