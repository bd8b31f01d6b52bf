/*
 * Keeps the state behind a chat's input area and turns typing, key presses and picks into calls on
 * the chat. After start() it listens to the chat's text controller: a text change updates the link
 * to preview, the typing tick and the mention search, and changed() tells the widget to rebuild.
 * Sending, recording and file work are coroutines that may resume after the view is gone. A guard
 * on the view's lifetime therefore protects its own state, while a guard on the chat lets uploads
 * begun here finish after the composer closes. dispose() ends the view's lifetime, and start() has
 * no effect after it.
 */
#include "conversation/ui/composer/message_composer_view.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/pending_attachment.h"
#include "conversation/ui/composer/share_location.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "media/waveform_recorder.h"
#include "platform/file_dialogs.h"
#include "richtext/rich_text_controller.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// The characters whose typing the composer answers with a tick: they start
// Markdown-like formatting.
constexpr QStringView kMarkerCharacters = u"*_`#~>[";

// Passed to the chat with the uploaded file. These two captions are fixed text, while the caption
// for videos is looked up in the locale.
const QString kVoiceCaption = QStringLiteral("🎤 Голосовое сообщение");
const QString kImageCaption = QStringLiteral("📷 Изображение");

// Judges by the file extension alone, ignoring case, so "CLIP.MP4" counts as a video. The gallery
// code treats whatever fails this test as an image. A path without a backslash is kept whole,
// which does not matter because only its end is compared.
bool isVideoFile(const QString &path)
{
    const QString name = path.section(QLatin1Char('\\'), -1).toLower();
    return name.endsWith(QLatin1String(".mp4")) || name.endsWith(QLatin1String(".mov"));
}

// Detached, so plain functions can call it and coroutines need not wait for the haptic. It touches
// no view state, so it may also run after the view is gone.
void tickNow()
{
    detach(hapticConfirm(), QStringLiteral("MessageComposerView: haptic"));
}

} // namespace

// Creates a recorder with default settings but connects nothing; typing is followed only once
// start() has run.
MessageComposerView::MessageComposerView(ChatProvider &chat, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_waveformRecorder(makeWaveformRecorder(WaveformRecorder::Settings {}))
{ }

// An earlier explicit dispose() is fine, since the second call returns at once.
MessageComposerView::~MessageComposerView()
{
    dispose();
}

AppContext &MessageComposerView::context() const
{
    return m_chat.context();
}

// Destroys the recorder held before. startVoiceRecording() keeps a raw pointer to it across its
// awaits, so do not swap recorders while a start is under way. With a null recorder, starting and
// finishing a recording do nothing.
void MessageComposerView::setWaveformRecorder(std::unique_ptr<WaveformRecorder> recorder)
{
    m_waveformRecorder = std::move(recorder);
    Q_EMIT changed();
}

void MessageComposerView::start()
{
    // A second start would connect the listeners twice and handle each edit twice.
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_editorController = &m_chat.composer();
    // Text already in the editor becomes the baseline, so a draft does not count as freshly typed
    // in updateMarkerTick().
    m_previousText = m_editorController->plainText();
    m_listeners.append(connect(
        m_editorController, &RichTextController::documentChanged, this, [this] { onDocumentChanged(); }));
    m_listeners.append(connect(
        m_editorController, &RichTextController::selectionChanged, this, [this] { onSelectionChanged(); }));
    if (m_chat.isGroup() && m_chat.groupId())
        detach(loadMentionCandidates(), QStringLiteral("MessageComposerView: members"));
}

void MessageComposerView::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Coroutines that are still suspended see a dead guard when they resume, and so leave the
    // view's members alone.
    m_lifetime.end();
    for (const QMetaObject::Connection &listener : std::as_const(m_listeners))
        disconnect(listener);
    m_listeners.clear();
    // startSlowMode() also checks m_disposed, so the timer is not created again after this.
    if (m_slowModeTimer) {
        m_slowModeTimer->stop();
        m_slowModeTimer->deleteLater();
        m_slowModeTimer = nullptr;
    }
    // Stopping takes an await that may outlast the view, so the recorder moves into the
    // coroutine's parameter and the coroutine frame owns it until stop() is done. A lambda capture
    // would not do: the lambda is a temporary and dies at the end of this statement. The member is
    // null afterwards.
    if (m_waveformRecorder && m_waveformRecorder->isRecording())
        detach(
            [](std::unique_ptr<WaveformRecorder> recorder) -> QCoro::Task<void> {
                co_await recorder->stop();
            }(std::move(m_waveformRecorder)),
            QStringLiteral("MessageComposerView: recorder"));
}

// --- what the composer shows ---

QList<QJsonObject> MessageComposerView::filteredCandidates() const
{
    QList<QJsonObject> candidates;
    if (!m_chat.isGroup())
        return candidates;
    const QString query = m_mentionQuery.toLower();
    for (const QJsonValue &member : m_mentionCandidates) {
        const QJsonObject record = member.toObject();
        // Matches anywhere in the name, ignoring case: "nn" finds "Anna". An empty query, as right
        // after typing "@", matches every member.
        if (record.value(QLatin1String("username")).toString().toLower().contains(query))
            candidates.append(record);
    }
    return candidates;
}

QString MessageComposerView::hintText() const
{
    // One-time mode is tested first, so its hint wins when the message would also expire.
    if (m_chat.oneTimeMode())
        return QStringLiteral("Одноразовое сообщение...");
    if (m_chat.expireIn() < 1)
        return context().locale().translate(QStringLiteral("message_hint"));
    return QStringLiteral("Исчезающее сообщение...");
}

QString MessageComposerView::slowModeText() const
{
    return QStringLiteral("Медленный режим: подождите ") + QString::number(m_slowModeLeft)
        + QStringLiteral(" сек.");
}

// The same condition under which onSend() agrees to send: text other than white space, or a
// pending attachment. Keep the two in step, or the button will offer a send that is refused.
bool MessageComposerView::showsSendButton() const
{
    return !m_chat.composer().plainText().trimmed().isEmpty() || m_chat.pendingAttachment().has_value();
}

// --- state changes ---

void MessageComposerView::setMentionCandidates(QJsonArray members)
{
    m_mentionCandidates = std::move(members);
    Q_EMIT changed();
}

void MessageComposerView::toggleFormattingPanel()
{
    m_formattingPanelOpen = !m_formattingPanelOpen;
    tickNow();
    Q_EMIT changed();
}

void MessageComposerView::closeLinkPreview()
{
    tickNow();
    m_linkPreviewUrl.reset();
    Q_EMIT changed();
}

void MessageComposerView::startSlowMode(int seconds)
{
    // Returning on zero or less also means that a call with 0 does not cancel a countdown already
    // running.
    if (seconds <= 0 || m_disposed)
        return;
    // One repeating timer is made on first use and kept for later countdowns, so timeout is
    // connected only once.
    if (!m_slowModeTimer) {
        m_slowModeTimer = context().clock().createTimer(this);
        m_slowModeTimer->setSingleShot(false);
        connect(m_slowModeTimer, &ClockTimer::timeout, this, [this] { onSlowModeTick(); });
    }
    // A new call replaces a running countdown: the old tick is dropped and the full count starts
    // over.
    m_slowModeTimer->stop();
    m_slowModeLeft = seconds;
    Q_EMIT changed();
    m_slowModeTimer->start(kSlowModeTickMs);
}

void MessageComposerView::onSlowModeTick()
{
    // Counts down to exactly 0 and stops there. Starting from 3, the ticks leave 2, 1 and 0, and
    // changed() follows each one.
    if (m_slowModeLeft <= 1) {
        m_slowModeLeft = 0;
        m_slowModeTimer->stop();
    } else {
        --m_slowModeLeft;
    }
    Q_EMIT changed();
}

// Replaces the text from the "@" up to the cursor with the full name and a space. For "hi @an"
// with the cursor at 6 and the mention at 3, choosing "anna" replaces 3 characters with "@anna "
// and puts the cursor at 3 + 4 + 2 = 9.
void MessageComposerView::insertMention(const QString &username)
{
    if (m_editorController && m_mentionStart != -1) {
        RichTextController &editor = *m_editorController;
        const int cursor = editor.selection().base;
        // The mention start is updated on text changes only, so the cursor may since have moved in
        // front of the "@". The length to replace would then be negative.
        if (cursor >= m_mentionStart) {
            const QString mention = QLatin1Char('@') + username + QLatin1Char(' ');
            editor.replaceText(m_mentionStart, cursor - m_mentionStart, mention);
            // A mention is plain text, whatever the text around it wears.
            const QJsonObject worn = editor.style(m_mentionStart, int(mention.size()));
            for (auto it = worn.begin(); it != worn.end(); ++it) {
                // Line attributes belong to the whole line, so clearing them here would also
                // change the text around the mention.
                if (!RichTextDelta::isLineAttribute(it.key()))
                    editor.formatText(m_mentionStart, int(mention.size()), it.key(), QJsonValue::Null);
            }
            // The 2 stands for the "@" and the trailing space. That space also ends the mention
            // for updateMentions().
            editor.moveCursor(m_mentionStart + int(username.size()) + 2);
        }
    }
    m_mentionsVisible = false;
    m_mentionQuery.clear();
    Q_EMIT changed();
}

// Returns true only when it has started a send; otherwise the key is left to the caller. With the
// send-with-Enter setting on, plain Enter sends and Ctrl or Meta with Enter does not; with it off,
// the reverse holds. Auto-repeat is refused so that a held key sends once, and so is Enter on the
// numeric keypad.
bool MessageComposerView::onEnterKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    if (isAutoRepeat || modifiers.testFlag(Qt::KeypadModifier))
        return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const bool command = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    const bool send = context().appSettings().sendWithEnter() ? !command : command;
    if (!send)
        return false;
    sendDetached();
    return true;
}

void MessageComposerView::onDocumentChanged()
{
    if (!m_started || m_disposed || !m_editorController)
        return;
    const QString text = m_editorController->plainText();
    updateLink(text);
    updateMarkerTick(text);
    updateMentions(text);
}

void MessageComposerView::updateLink(const QString &text)
{
    const std::optional<QString> link = detectLink(text, context().server().originText());
    // Announces only a real change, so typing on after a finished link does not cause a rebuild
    // from here.
    if (link != m_linkPreviewUrl) {
        m_linkPreviewUrl = link;
        Q_EMIT changed();
    }
}

void MessageComposerView::updateMarkerTick(const QString &text)
{
    // Ticks only when the text grew, so deleting stays silent. The character tested is the second
    // to last of the whole text, wherever the cursor stands: growing from "a*" to "a*b" ticks,
    // because index 1 holds "*".
    if (text.size() > m_previousText.size() && text.size() > 1
        && kMarkerCharacters.contains(text.at(text.size() - 2)))
        tickNow();
    m_previousText = text;
}

// Looks back from the cursor to the nearest "@" and takes what follows as the query, as long as no
// space lies between. For "hi @an" with the cursor at 6, the start is 3 and the query is "an".
// insertMention() relies on this start.
void MessageComposerView::updateMentions(const QString &text)
{
    const int cursor = m_editorController->selection().base;
    if (cursor > 0 && cursor <= text.size()) {
        const QString before = text.left(cursor);
        const qsizetype at = before.lastIndexOf(QLatin1Char('@'));
        // A line break does not end a mention; only a space does.
        if (at >= 0 && !before.mid(at).contains(QLatin1Char(' '))) {
            m_mentionsVisible = true;
            m_mentionQuery = before.mid(at + 1).trimmed();
            m_mentionStart = int(at);
            Q_EMIT changed();
            return;
        }
    }
    // No mention at the cursor any more: the list is closed, with a notice only if it was open.
    if (m_mentionsVisible) {
        m_mentionsVisible = false;
        m_mentionQuery.clear();
        Q_EMIT changed();
    }
}

void MessageComposerView::onSelectionChanged()
{
    if (!m_started || m_disposed || !m_editorController)
        return;
    const RichTextSelection selection = m_editorController->selection();
    const bool has = selection.base != selection.extent && selection.isValid();
    // Only the switch between having and not having a selection is announced, so dragging a
    // selection wider causes no rebuilds.
    if (has != m_hasSelection) {
        m_hasSelection = has;
        Q_EMIT changed();
    }
}

std::optional<QString> MessageComposerView::detectLink(const QString &text, const QString &serverOrigin)
{
    static const QRegularExpression link(QStringLiteral(R"((?:https?://|www\.)[^\s<>"{}|\\^~\[\]]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = link.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString url = match.captured();
    // "www." alone is no link: at least one character must follow the start.
    const qsizetype startLength = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? 8
        : url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)                          ? 7
                                                                                                 : 4;
    if (url.size() <= startLength)
        return std::nullopt;
    if (url.endsWith(QLatin1Char('.')) || url.endsWith(QLatin1Char(',')) || url.endsWith(QLatin1Char(')')))
        url.chop(1);
    // The client's own files and calls are not pages to preview.
    if (url.contains(QLatin1String("/uploads/"))
        || (!serverOrigin.isEmpty() && url.contains(serverOrigin + QLatin1String("/api"))))
        return std::nullopt;
    if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url.prepend(QLatin1String("https://"));
    return url;
}

// --- sending ---

void MessageComposerView::sendDetached()
{
    detach(reportedSend(), QStringLiteral("MessageComposerView: send"));
}

// Catches what onSend() throws, since a detached caller has nobody to pass it to. The failure is
// logged in any case, but the signal needs a living view.
QCoro::Task<void> MessageComposerView::reportedSend()
{
    const LifeGuard g = m_lifetime.guard();
    try {
        co_await onSend();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote() << "MessageComposerView: send failed:" << error.what();
        if (g.alive())
            Q_EMIT failed(ComposerFailure::send());
    }
}

QCoro::Task<void> MessageComposerView::onSend(std::optional<QDateTime> scheduledAt, bool silent)
{
    const LifeGuard g = m_lifetime.guard();
    ChatProvider &chat = m_chat;
    // Nothing to send: the user gets an alert haptic and the chat is not called.
    if (chat.composer().plainText().trimmed().isEmpty() && !chat.pendingAttachment()) {
        co_await hapticAlert();
        co_return;
    }
    // A failure here goes to the caller and skips the rest, so the preview is kept and no slow
    // mode starts.
    co_await chat.sendMessage(silent, scheduledAt);
    if (!g.alive())
        co_return;
    tickNow();
    m_linkPreviewUrl.reset();
    Q_EMIT changed();

    if (!chat.isGroup() || !chat.groupId())
        co_return;
    // Copied before the next await, so the comparison below does not have to read the chat again.
    const qint64 groupId = *chat.groupId();
    try {
        ApiClient &api = chat.api();
        const QJsonArray groups = co_await api.getMyGroups();
        if (!g.alive())
            co_return;
        for (const QJsonValue &entry : groups) {
            const QJsonObject group = entry.toObject();
            if (group.value(QLatin1String("id")).toInteger(-1) != groupId)
                continue;
            const qint64 seconds = group.value(QLatin1String("slow_mode_seconds")).toInteger(0);
            // Capped at a day, 86400 seconds, before narrowing, so a huge value from the server
            // cannot overflow the int.
            if (seconds > 0)
                startSlowMode(int(std::min<qint64>(seconds, 24 * 3600)));
            break;
        }
    } catch (const std::exception &error) {
        // The message has already gone out, so a failed lookup must not reach reportedSend() and
        // be shown as a failed send. There is simply no countdown.
        qCInfo(lcConversation).noquote() << "MessageComposerView: slow mode unknown:" << error.what();
    }
}

QCoro::Task<void> MessageComposerView::togglePause()
{
    const std::optional<PendingAttachment> &pending = m_chat.pendingAttachment();
    if (!pending)
        co_return;
    const bool paused = !pending->paused;
    m_chat.setUploadPaused(paused);
    // Resuming goes through the normal send, which accepts an empty text because the attachment is
    // still pending. Its errors reach the caller.
    if (!paused)
        co_await onSend();
}

QCoro::Task<void> MessageComposerView::loadMentionCandidates()
{
    if (!m_chat.isGroup() || !m_chat.groupId())
        co_return;
    const LifeGuard g = m_lifetime.guard();
    ApiClient &api = m_chat.api();
    try {
        QJsonArray members = co_await api.getGroupMembers(*m_chat.groupId());
        if (g.alive())
            setMentionCandidates(std::move(members));
    } catch (const std::exception &error) {
        // Without the member list the composer still works, so this is only logged.
        qCInfo(lcConversation).noquote() << "MessageComposerView: members not loaded:" << error.what();
    }
}

// --- voice ---

QCoro::Task<void> MessageComposerView::startVoiceRecording()
{
    if (m_chat.isRecording() || !m_waveformRecorder)
        co_return;
    const LifeGuard g = m_lifetime.guard();
    WaveformRecorder *recorder = m_waveformRecorder.get();
    bool allowed = false;
    try {
        allowed = co_await recorder->checkPermission();
    } catch (const std::exception &error) {
        // No permission service of the platform to ask instead: refused.
        qCInfo(lcConversation).noquote()
            << "MessageComposerView: the recorder cannot check the microphone permission:" << error.what();
    }
    // The view may have been closed during the permission question, and the recorder pointer may
    // be used only while the view lives.
    if (!allowed || !g.alive())
        co_return;
    try {
        co_await recorder->start();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "MessageComposerView: Error starting voice recorder via AudioWaveforms: " << error.what();
        co_return;
    }
    // Set only after the recorder has really started; a failed start leaves the chat out of
    // recording mode.
    if (g.alive())
        m_chat.setRecording(true);
}

QCoro::Task<void> MessageComposerView::finishVoiceRecording()
{
    if (!m_waveformRecorder)
        co_return;
    ChatProvider &chat = m_chat;
    // Guards the chat, not the view: a recording that has been stopped is still uploaded and sent
    // if the composer closes meanwhile. After the first await only locals are used.
    const LifeGuard chatAlive(&chat);
    try {
        const std::optional<QString> path = co_await m_waveformRecorder->stop();
        if (!chatAlive.alive())
            co_return;
        // Leaves recording mode before the upload, which is shown as busy instead. Without a path
        // there is nothing to upload and busy is never set.
        chat.setRecording(false);
        if (!path || path->isEmpty())
            co_return;
        chat.setBusy(true);
        ApiClient &api = chat.api();
        const std::optional<QString> url = co_await api.uploadFile(*path);
        if (url && chatAlive.alive()) {
            co_await chat.sendMediaMessage(kVoiceCaption, *url, QStringLiteral("voice"));
            tickNow();
        }
        if (chatAlive.alive())
            chat.setBusy(false);
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "MessageComposerView: Error stopping voice recorder: " << error.what();
        if (chatAlive.alive()) {
            chat.setBusy(false);
            chat.setRecording(false);
        }
    }
}

QCoro::Task<void> MessageComposerView::cancelVoiceRecording()
{
    ChatProvider &chat = m_chat;
    const LifeGuard chatAlive(&chat);
    if (m_waveformRecorder) {
        try {
            co_await m_waveformRecorder->stop();
        } catch (const std::exception &) {
            // Nothing is sent either way.
        }
    }
    // Reached even when stop() throws, so the chat cannot stay stuck in recording mode.
    if (chatAlive.alive())
        chat.setRecording(false);
}

QCoro::Task<void> MessageComposerView::shareLocation()
{
    return shareLocationFromDevice(m_chat);
}

// --- files ---

QCoro::Task<void> MessageComposerView::pickFile()
{
    ChatProvider &chat = m_chat;
    const LifeGuard chatAlive(&chat);
    FileDialogs &dialogs = context().fileDialogs();
    // C++ forbids co_await inside a catch block, so the failure is noted here and the haptic is
    // awaited after it.
    bool failed = false;
    try {
        const std::optional<QString> path = co_await dialogs.openFile(QStringLiteral("Файл"), QString());
        if (path && !path->isEmpty() && chatAlive.alive())
            chat.attachFile(*path, QStringLiteral("file"));
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote() << "MessageComposerView: the file picker failed:" << error.what();
        failed = true;
    }
    if (failed)
        co_await hapticAlert();
}

// One picked file becomes the pending attachment and waits for the user to send it. Several files
// are uploaded and sent at once, one after another in the picked order, without passing through
// the attachment.
QCoro::Task<void> MessageComposerView::attachFromGallery()
{
    ChatProvider &chat = m_chat;
    const LifeGuard chatAlive(&chat);
    FileDialogs &dialogs = context().fileDialogs();
    // Tells the catch block whether this call set the chat busy, so a failed dialog does not clear
    // a busy state set elsewhere.
    bool busy = false;
    bool failed = false;
    try {
        const QStringList files = co_await dialogs.openFiles(QStringLiteral("Медиа"),
            QStringLiteral("Images and videos (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.mp4 *.mov)"));
        if (files.isEmpty() || !chatAlive.alive())
            co_return;
        if (files.size() == 1) {
            chat.attachFile(files.first(),
                isVideoFile(files.first()) ? QStringLiteral("video") : QStringLiteral("image"));
            co_return;
        }
        chat.setBusy(true);
        busy = true;
        // Through the chat: the composer may have closed while the picker was open.
        const QString videoCaption = chat.context().locale().translate(QStringLiteral("video_message"));
        ApiClient &api = chat.api();
        for (const QString &file : files) {
            const std::optional<QString> url = co_await api.uploadFile(file);
            if (!chatAlive.alive())
                co_return;
            // A file that yields no address is skipped and the rest go on, whereas an exception
            // ends the whole batch. Files sent before it stay sent.
            if (!url)
                continue;
            const bool video = isVideoFile(file);
            co_await chat.sendMediaMessage(video ? videoCaption : kImageCaption, *url,
                video ? QStringLiteral("video") : QStringLiteral("image"));
            if (!chatAlive.alive())
                co_return;
        }
        chat.setBusy(false);
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "MessageComposerView: the gallery pick failed:" << error.what();
        if (busy && chatAlive.alive())
            chat.setBusy(false);
        failed = true;
    }
    if (failed)
        co_await hapticAlert();
}

QCoro::Task<void> MessageComposerView::sendVideoNote(QString file)
{
    ChatProvider &chat = m_chat;
    const LifeGuard chatAlive(&chat);
    bool failed = false;
    // Read before the first await, while the view is certain to exist.
    const QString caption = context().locale().translate(QStringLiteral("video_message"));
    chat.setBusy(true);
    try {
        // Chunked, so a long recording continues where it stopped.
        const std::optional<QString> url = co_await chat.uploadResumable(file);
        if (url && chatAlive.alive())
            co_await chat.sendMediaMessage(caption, *url, QStringLiteral("video_note"));
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "MessageComposerView: the video note was not sent:" << error.what();
        failed = true;
    }
    // Placed after the try block so that success, a missing address and an exception all release
    // the busy state.
    if (chatAlive.alive())
        chat.setBusy(false);
    if (failed)
        co_await hapticAlert();
}
