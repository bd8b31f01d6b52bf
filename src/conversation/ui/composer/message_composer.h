#pragma once

#include "conversation/ui/composer/composer_hooks.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AttachmentChip;
class ChatProvider;
class ComposerLinkPreview;
class IconButton;
class MentionList;
class MessageComposerView;
class QLabel;
class QStackedWidget;
class QVariantAnimation;
class ReplyEditBar;
class RichTextEditor;
class SendButton;
class VoiceRecordingBar;

// The input area at the bottom of a chat, top to bottom: the reply or edit
// bar, the mention list, the attachment chip, the link preview, the one-time
// banner, the quick format bar (over a selection), the formatting toolbar,
// and the input row (attach, formatting toggle, the input box, the send or
// record button). Each shows only under its condition; the widget rebuilds
// on every notice of the chat and of its view.
//
// The input box is the rich-text editor (40 to 200 px high, growing with the
// text, with a hint over it while empty), the slow-mode countdown in its
// place, or the voice recording bar while recording.
class MessageComposer : public QWidget
{
    Q_OBJECT
public:
    MessageComposer(
        ChatProvider &chat, ComposerHooks hooks = standardComposerHooks(), QWidget *parent = nullptr);
    ~MessageComposer() override;

    MessageComposerView &view() const { return *m_view; }
    ChatProvider &chat() const { return m_chat; }
    ComposerHooks &hooks() { return m_hooks; }

    RichTextEditor *editor() const { return m_editor; }
    SendButton *sendButton() const { return m_send; }
    MentionList *mentionList() const { return m_mentions; }
    AttachmentChip *attachmentChip() const { return m_chip; }
    ReplyEditBar *replyEditBar() const { return m_replyBar; }
    ComposerLinkPreview *linkPreview() const { return m_linkPreview; }
    VoiceRecordingBar *recordingBar() const { return m_recordingBar; }
    IconButton *attachButton() const { return m_attach; }
    IconButton *formattingToggle() const { return m_formatToggle; }
    QWidget *inputBox() const { return m_inputBox; }
    QLabel *hintLabel() const { return m_hint; }
    QLabel *slowModeLabel() const { return m_slowMode; }
    QWidget *oneTimeBanner() const { return m_oneTimeBanner; }
    QWidget *quickFormatBar() const { return m_quickBar; }
    QWidget *formattingToolbar() const { return m_toolbar; }

    // Sends on its own, as the send button does; failures become a snack.
    void send();
    // Runs one of the view's operations on its own: a failure is logged as
    // "MessageComposerView: <what> failed: <reason>" and shown as an error
    // snack with `failureText`.
    void runReported(QCoro::Task<void> work, const QString &what, const QString &failureText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The constructor's steps, in the order the parts are made.
    void buildTopBars();
    void buildOneTimeBanner();
    void buildFormattingHost();
    void buildRowButtons();
    void buildInputBox();
    void buildSendButton();
    void layOut();
    void listen();

    void rebuild();
    void fitInputHeight();
    void placeHint();
    void showBars();
    void runAction(const ComposerHooks::Action &action);

    ChatProvider &m_chat;
    ComposerHooks m_hooks;
    MessageComposerView *m_view;

    ReplyEditBar *m_replyBar = nullptr;
    MentionList *m_mentions = nullptr;
    AttachmentChip *m_chip = nullptr;
    ComposerLinkPreview *m_linkPreview = nullptr;
    QWidget *m_oneTimeBanner = nullptr;
    QLabel *m_oneTimeIcon = nullptr;
    QVariantAnimation *m_oneTimePulse = nullptr;
    QWidget *m_barHost = nullptr;
    QWidget *m_quickBar = nullptr;
    QWidget *m_toolbar = nullptr;
    IconButton *m_attach = nullptr;
    IconButton *m_formatToggle = nullptr;
    QWidget *m_inputBox = nullptr;
    QStackedWidget *m_inputStack = nullptr;
    RichTextEditor *m_editor = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_slowMode = nullptr;
    VoiceRecordingBar *m_recordingBar = nullptr;
    SendButton *m_send = nullptr;
};
