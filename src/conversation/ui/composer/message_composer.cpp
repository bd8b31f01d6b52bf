/*
 * Assembles the message input area and keeps it in step with the chat and with
 * MessageComposerView, which makes the decisions. Control runs in a loop: keys, buttons and bars
 * call m_view, m_chat or a hook, these signal a change, and rebuild() reads the state again and
 * sets each part's content and visibility. The input box switches between the editor, a slow-mode
 * text and the recording bar, and its height follows the document. Construction has to create the
 * widgets before layOut(), listen() and rebuild(), since these use them without checks.
 */
#include "conversation/ui/composer/message_composer.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/pending_attachment.h"
#include "conversation/ui/composer/attachment_chip.h"
#include "conversation/ui/composer/composer_link_preview.h"
#include "conversation/ui/composer/mention_list.h"
#include "conversation/ui/composer/message_composer_view.h"
#include "conversation/ui/composer/reply_edit_bar.h"
#include "conversation/ui/composer/send_button.h"
#include "conversation/ui/composer/voice_recording_bar.h"
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/store/chat_message.h"
#include "core/ui/navigation/report_failure.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/rich_text_editor.h"
#include "media/waveform_recorder.h"
#include "richtext/rich_text_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Space the editor keeps around its text inside the box.
constexpr int kEditorPadding = 8;

QString colour(const QColor &c)
{
    // Keeps the alpha channel, which the default name format drops and the pulsing icon needs:
    // pure red at alpha 0.35 becomes #59ff0000.
    return c.name(QColor::HexArgb);
}

// Style sheets cost a restyle of the whole subtree: only a new one is set.
void setStyleOnce(QWidget *widget, const QString &style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

} // namespace

MessageComposer::MessageComposer(ChatProvider &chat, ComposerHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_hooks(std::move(hooks))
    , m_view(new MessageComposerView(chat, this))
{
    setObjectName(QStringLiteral("messageComposer"));
    // Made in the order they stack and take focus: the bars above the row
    // first, then the row from left to right.
    buildTopBars();
    buildOneTimeBanner();
    buildFormattingHost();
    buildRowButtons();
    buildInputBox();
    buildSendButton();
    layOut();
    // Listening starts before the view does, so a change signalled from start() already reaches
    // rebuild(). The explicit rebuild() then shows the state that existed before anyone signalled.
    listen();
    m_view->start();
    rebuild();
    fitInputHeight();
}

// Adds the common log prefix and this widget to the call. The leading :: selects the free
// function, as the plain name would find this member instead.
void MessageComposer::runReported(QCoro::Task<void> work, const QString &what, const QString &failureText)
{
    ::runReported(this, std::move(work),
        { lcConversation(), QStringLiteral("MessageComposerView: ") + what, failureText });
}

void MessageComposer::buildTopBars()
{
    AppContext &context = m_chat.context();
    m_replyBar = new ReplyEditBar([this] { m_chat.cancelReplyEdit(); }, this);
    // The list is created before the editor, so the callback looks m_editor up when it runs and
    // tests it. Returning the focus lets the user type on right after the inserted name.
    m_mentions = new MentionList(
        context.imageCache(),
        [this](const QString &username) {
            m_view->insertMention(username);
            if (m_editor)
                m_editor->setFocus();
        },
        this);
    m_chip = new AttachmentChip(
        [this] { runReported(m_view->togglePause(), QStringLiteral("resume"), ComposerFailure::resume()); },
        [this] { m_chat.clearAttachment(); }, this);
    m_linkPreview = new ComposerLinkPreview(
        context.clock(), context.linkPreviews(), context.imageCache(), [this] { m_view->closeLinkPreview(); },
        this);
}

void MessageComposer::buildOneTimeBanner()
{
    m_oneTimeBanner = new QWidget(this);
    m_oneTimeBanner->setObjectName(QStringLiteral("oneTimeBanner"));
    m_oneTimeIcon = new QLabel(QString(QChar(MaterialIcons::whatshot)), m_oneTimeBanner);
    m_oneTimeIcon->setFont(AppTheme::iconFont(18));
    auto *oneTimeText = new QLabel(
        QStringLiteral("Режим «Посмотреть один раз» активен для текста и файлов"), m_oneTimeBanner);
    oneTimeText->setObjectName(QStringLiteral("oneTimeText"));
    oneTimeText->setWordWrap(true);
    auto *bannerRow = new QHBoxLayout(m_oneTimeBanner);
    bannerRow->setContentsMargins(16, 4, 16, 4);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(m_oneTimeIcon);
    bannerRow->addWidget(oneTimeText, 1);
    // Opacity goes from 1.0 down to 0.35 at 500 ms and back within each second. Equal start and
    // end values make the endless loop run without a jump. It is only prepared here; rebuild()
    // starts and stops it with the one-time mode.
    m_oneTimePulse = new QVariantAnimation(this);
    m_oneTimePulse->setDuration(1000);
    m_oneTimePulse->setStartValue(1.0);
    m_oneTimePulse->setKeyValueAt(0.5, 0.35);
    m_oneTimePulse->setEndValue(1.0);
    m_oneTimePulse->setLoopCount(-1);
    connect(m_oneTimePulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The theme is read on each step, so a theme change in the middle of a pulse takes effect
        // at the next one.
        QColor c = AppTheme::current().scheme().error;
        c.setAlphaF(value.toDouble());
        m_oneTimeIcon->setStyleSheet(QStringLiteral("color: %1").arg(colour(c)));
    });
}

void MessageComposer::buildFormattingHost()
{
    // The quick bar and the toolbar come in on first use (showBars).
    m_barHost = new QWidget(this);
    m_barHost->setObjectName(QStringLiteral("formattingBars"));
    auto *bars = new QVBoxLayout(m_barHost);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
}

void MessageComposer::buildRowButtons()
{
    m_attach = new IconButton(MaterialIcons::add, this);
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_attach->setToolTip(QStringLiteral("Прикрепить"));
    // Neither button takes the focus on a click, so the editor keeps its cursor and typing can
    // continue.
    m_attach->setFocusPolicy(Qt::NoFocus);
    connect(m_attach, &IconButton::clicked, this, [this] { runAction(m_hooks.showAttachMenu); });
    m_formatToggle = new IconButton(MaterialIcons::textFields, this);
    m_formatToggle->setObjectName(QStringLiteral("formattingToggle"));
    m_formatToggle->setFocusPolicy(Qt::NoFocus);
    connect(m_formatToggle, &IconButton::clicked, this, [this] { m_view->toggleFormattingPanel(); });
}

void MessageComposer::buildInputBox()
{
    m_inputBox = new QWidget(this);
    m_inputBox->setObjectName(QStringLiteral("inputBox"));
    m_inputBox->setAttribute(Qt::WA_StyledBackground);
    m_inputStack = new QStackedWidget(m_inputBox);
    auto *boxLayout = new QVBoxLayout(m_inputBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(m_inputStack);

    // The editor works on the chat's own controller, the same one that showBars() hands to the
    // formatting bars, so text and formatting share one document.
    m_editor = new RichTextEditor(&m_chat.composer(), m_inputStack);
    m_editor->setObjectName(QStringLiteral("composerEditor"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->document()->setDocumentMargin(kEditorPadding);
    // Routes the editor's key presses and resizes through eventFilter().
    m_editor->installEventFilter(this);
    // A child of the viewport and outside any layout, so placeHint() has to position it. It lets
    // mouse events through, otherwise a click on the hint would not reach the editor below.
    m_hint = new QLabel(m_editor->viewport());
    m_hint->setObjectName(QStringLiteral("composerHint"));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slowMode = new QLabel(m_inputStack);
    m_slowMode->setObjectName(QStringLiteral("slowModeText"));
    m_slowMode->setAlignment(Qt::AlignCenter);
    m_recordingBar = new VoiceRecordingBar(
        m_chat.context().locale().translate(QStringLiteral("recording_audio")),
        [this] {
            runReported(
                m_view->cancelVoiceRecording(), QStringLiteral("cancel"), ComposerFailure::cancelRecording());
        },
        m_inputStack);
    // The first page added becomes the current one, so the box starts on the editor and the first
    // rebuild() switches pages only during a recording or a slow-mode wait.
    m_inputStack->addWidget(m_editor);
    m_inputStack->addWidget(m_slowMode);
    m_inputStack->addWidget(m_recordingBar);
    // Lets the box grow and shrink as the text wraps or gains lines, without waiting for a
    // rebuild.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &MessageComposer::fitInputHeight);
}

void MessageComposer::buildSendButton()
{
    // Voice actions are coroutines and go through runReported(), each with its own failure text.
    // The video note and the send options belong to the hooks and do nothing when a hook is not
    // set.
    SendButton::Callbacks callbacks;
    callbacks.onStartVoice = [this] {
        runReported(m_view->startVoiceRecording(), QStringLiteral("record"), ComposerFailure::record());
    };
    callbacks.onFinishRecording = [this] {
        runReported(m_view->finishVoiceRecording(), QStringLiteral("voice"), ComposerFailure::send());
    };
    callbacks.onStartVideoNote = [this] { runAction(m_hooks.showVideoNoteSheet); };
    callbacks.onSend = [this] { send(); };
    callbacks.onSendOptions = [this] { runAction(m_hooks.showScheduleDialog); };
    m_send = new SendButton(m_chat, std::move(callbacks), this);
}

void MessageComposer::layOut()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 6, 8, 8);
    row->setSpacing(6);
    // Bottom alignment keeps the buttons beside the last line while the box grows upwards. The
    // stretch of 1 gives the box the width that the buttons leave.
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_formatToggle, 0, Qt::AlignBottom);
    row->addWidget(m_inputBox, 1, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Hidden widgets take no room in a box layout, so rebuild() can open and close these bars
    // through visibility alone.
    column->addWidget(m_replyBar);
    column->addWidget(m_mentions);
    column->addWidget(m_chip);
    column->addWidget(m_linkPreview);
    column->addWidget(m_oneTimeBanner);
    column->addWidget(m_barHost);
    column->addLayout(row);
}

void MessageComposer::listen()
{
    // Chat, document and view changes all end in the same full rebuild(), so it has to bear being
    // run repeatedly with nothing new.
    connect(&m_chat, &ChatProvider::changed, this, &MessageComposer::rebuild);
    connect(&m_chat.composer(), &RichTextController::documentChanged, this, &MessageComposer::rebuild);
    connect(&m_chat, &ChatProvider::composerFocusRequested, this, [this] {
        // The editor is not visible while the recording bar or the slow-mode text is the current
        // page, and the request is then ignored.
        if (m_editor->isVisible())
            m_editor->setFocus();
    });
    connect(m_view, &MessageComposerView::changed, this, &MessageComposer::rebuild);
    connect(m_view, &MessageComposerView::failed, this,
        [this](const QString &message) { showSnack(this, message, true); });
}

MessageComposer::~MessageComposer()
{
    // Called here while the composer's members and child widgets still exist. The view itself is a
    // child object and is deleted later, by the base class.
    m_view->dispose();
}

void MessageComposer::send()
{
    m_view->sendDetached();
}

void MessageComposer::runAction(const ComposerHooks::Action &action)
{
    if (action)
        action(*this);
}

bool MessageComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The view sees each key press, not just Enter, and returning true keeps the key from the
        // editor. Auto-repeat is passed along so that a held key can be told from a new press.
        if (m_view->onEnterKey(key->key(), key->modifiers(), key->isAutoRepeat()))
            return true;
    }
    if (watched == m_editor && event->type() == QEvent::Resize)
        placeHint();
    return QWidget::eventFilter(watched, event);
}

void MessageComposer::changeEvent(QEvent *event)
{
    // The style sheets and icon colours are computed from the theme in rebuild(), so they do not
    // follow a new palette by themselves.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

void MessageComposer::placeHint()
{
    // Where the first line of text begins, across the editor's width.
    const int height = m_hint->fontMetrics().height();
    // With a viewport 300 wide the hint starts at 10 and is 300 - 16 - 2 = 282 wide, ending 8
    // before the right edge. The lower bound keeps a very narrow editor from giving a negative
    // width.
    m_hint->setGeometry(kEditorPadding + 2, kEditorPadding,
        std::max(0, m_editor->viewport()->width() - 2 * kEditorPadding - 2), height);
}

void MessageComposer::fitInputHeight()
{
    int height = MessageComposerView::kMinHeight;
    if (m_inputStack->currentWidget() == m_editor) {
        // The document's height already includes its margin, so only the frame is added. It is
        // rounded up, 61.2 to 62, because rounding down would cut the last line. The other two
        // pages use the minimum, and text beyond the maximum scrolls inside the editor.
        const qreal document = m_editor->document()->documentLayout()->documentSize().height();
        height = int(std::ceil(document)) + 2 * m_editor->frameWidth();
    }
    m_inputBox->setFixedHeight(
        std::clamp(height, MessageComposerView::kMinHeight, MessageComposerView::kMaxHeight));
}

void MessageComposer::showBars()
{
    auto *bars = static_cast<QVBoxLayout *>(m_barHost->layout());
    RichTextController &controller = m_chat.composer();
    // A bar is made once, when first needed, and afterwards only shown or hidden. If the hook is
    // missing or returns nothing, the pointer stays null and the next rebuild tries again.
    if (m_view->hasSelection() && !m_quickBar && m_hooks.makeQuickFormatBar) {
        m_quickBar = m_hooks.makeQuickFormatBar(controller, m_barHost);
        // Inserted at the front so that the quick bar stays above the toolbar even when the
        // toolbar was made first.
        if (m_quickBar)
            bars->insertWidget(0, m_quickBar);
    }
    if (m_view->formattingPanelOpen() && !m_toolbar && m_hooks.makeFormattingToolbar) {
        m_toolbar = m_hooks.makeFormattingToolbar(controller, m_barHost);
        if (m_toolbar)
            bars->addWidget(m_toolbar);
    }
    if (m_quickBar)
        m_quickBar->setVisible(m_view->hasSelection());
    if (m_toolbar)
        m_toolbar->setVisible(m_view->formattingPanelOpen());
    // The host is hidden when neither bar is wanted or could be made.
    m_barHost->setVisible(
        (m_quickBar && m_view->hasSelection()) || (m_toolbar && m_view->formattingPanelOpen()));
}

void MessageComposer::rebuild()
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &scheme = theme.scheme();
    LocaleProvider &locale = m_chat.context().locale();

    // 1. The reply or edit bar.
    const std::optional<ChatMessage> &edit = m_chat.editTarget();
    const std::optional<ChatMessage> &reply = m_chat.replyTarget();
    // Editing wins if both targets are set. The title is then the translated "editing"; for a
    // reply it is the translated "reply", a space and the sender's name.
    if (edit || reply) {
        const ChatMessage &target = edit ? *edit : *reply;
        const QString title = edit
            ? locale.translate(QStringLiteral("editing"))
            : locale.translate(QStringLiteral("reply")) + QLatin1Char(' ') + target.senderName();
        m_replyBar->setTarget(target, edit.has_value(), title, m_chat.myId());
    }
    m_replyBar->setVisible(edit || reply);

    // 2. Mentions.
    const QList<QJsonObject> candidates = m_view->filteredCandidates();
    // Both conditions are needed: the view may want the list while nobody matches, and an empty
    // strip would show. While hidden, the list keeps its former rows.
    const bool mentions = m_view->mentionsVisible() && !candidates.isEmpty();
    if (mentions)
        m_mentions->setCandidates(candidates);
    m_mentions->setVisible(mentions);

    // 3. The attachment chip.
    const std::optional<PendingAttachment> &pending = m_chat.pendingAttachment();
    if (pending)
        m_chip->setAttachment(*pending);
    m_chip->setVisible(pending.has_value());

    // 4. The link preview.
    const std::optional<QString> &link = m_view->linkPreviewUrl();
    m_linkPreview->setUrl(link.value_or(QString()));
    m_linkPreview->setVisible(link.has_value());

    // 5. The one-time banner.
    m_oneTimeBanner->setVisible(m_chat.oneTimeMode());
    // A rebuild in the middle of a pulse leaves it where it is; only leaving the one-time mode
    // stops it.
    if (m_chat.oneTimeMode() && m_oneTimePulse->state() != QAbstractAnimation::Running)
        m_oneTimePulse->start();
    else if (!m_chat.oneTimeMode())
        m_oneTimePulse->stop();
    setStyleOnce(m_oneTimeBanner,
        QStringLiteral("#oneTimeBanner { background: %1; } QLabel { color: %2; }")
            .arg(colour(scheme.errorContainer), colour(scheme.onErrorContainer)));
    // While the pulse runs it owns the icon's colour, and writing here would make the icon flash
    // to full strength at each rebuild. Once stopped, the icon could be left half faded, so the
    // full colour is put back.
    if (m_oneTimePulse->state() != QAbstractAnimation::Running)
        m_oneTimeIcon->setStyleSheet(QStringLiteral("color: %1").arg(colour(scheme.error)));

    // 6, 7. The formatting bars.
    showBars();
    m_formatToggle->setToolTip(m_view->formattingPanelOpen() ? QStringLiteral("Скрыть панели")
                                                             : QStringLiteral("Форматирование текста"));
    m_formatToggle->setColor(m_view->formattingPanelOpen() ? scheme.primary : scheme.onSurfaceVariant);
    m_attach->setColor(scheme.onSurfaceVariant);

    // 8. The input box.
    QWidget *shown = m_editor;
    // Recording comes before slow mode, and slow mode before the editor. A slowModeLeft() of 1
    // still shows the waiting text; 0 brings the editor back.
    if (m_chat.isRecording()) {
        m_recordingBar->setRecorder(&m_view->waveformRecorder());
        shown = m_recordingBar;
    } else if (m_view->slowModeLeft() >= 1) {
        m_slowMode->setText(m_view->slowModeText());
        shown = m_slowMode;
    }
    if (m_inputStack->currentWidget() != shown) {
        // Read before the switch, which can itself move the focus. Coming back from a recording or
        // a wait puts the cursor in the editor again, but not while the composer is hidden, as it
        // is during construction.
        const bool hadFocus = m_editor->hasFocus();
        m_inputStack->setCurrentWidget(shown);
        if (shown == m_editor && !hadFocus && isVisible())
            m_editor->setFocus();
    }
    m_hint->setText(m_view->hintText());
    placeHint();
    // Text made only of spaces or line breaks still counts as empty here, so the hint stays.
    m_hint->setVisible(m_chat.composer().plainText().trimmed().isEmpty());
    // Set on the box, the sheet also reaches the editor, the hint and the slow-mode text inside
    // it. One arg() call with three values fills both places of %3.
    setStyleOnce(m_inputBox,
        QStringLiteral("#inputBox { background: %1; border-radius: 20px; }"
                       " QTextEdit { background: transparent; color: %2; }"
                       " #composerHint { color: %3; } #slowModeText { color: %3; }")
            .arg(colour(scheme.surfaceContainerHigh), colour(scheme.onSurface),
                colour(scheme.onSurfaceVariant)));
    // Runs last because the height depends on the page chosen above, and switching pages need not
    // change the document's size, which is the other trigger.
    fitInputHeight();
}
