#pragma once

#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppContext;
class ChatProvider;
class ClockTimer;
class RichTextController;
class WaveformRecorder;

// What the composer tells the user when one of its operations fails: each
// says what did not happen, so a failed resume is not taken for a lost message.
namespace ComposerFailure {
inline QString send()
{
    return QStringLiteral("Не удалось отправить сообщение");
}
inline QString resume()
{
    return QStringLiteral("Не удалось возобновить загрузку");
}
inline QString record()
{
    return QStringLiteral("Не удалось начать запись");
}
inline QString cancelRecording()
{
    return QStringLiteral("Не удалось отменить запись");
}
} // namespace ComposerFailure

// The composer's own state and its operations; no widgets. The conversation
// state it shows and changes (reply and edit targets, one-time and expiry,
// the pending attachment, the document) belongs to the ChatProvider; this
// keeps what only the composer needs: the mention being typed, the link to
// preview, the slow-mode countdown, the open panels, the recorder.
//
// Field names follow the composer's layout description; its action list
// names some of them apart: mentionOpen is mentionsVisible, groupMembers is
// mentionCandidates, composerController is editorController, toolbarOpen is
// formattingPanelOpen, waveRecorder is waveformRecorder, and loadMembers is
// loadMentionCandidates.
class MessageComposerView : public QObject
{
    Q_OBJECT
public:
    // The input box's height range, in logical pixels.
    static constexpr int kMinHeight = 40;
    static constexpr int kMaxHeight = 200;
    static constexpr int kSlowModeTickMs = 1000;
    static constexpr std::chrono::hours kLinkPreviewMaxAge { 1 };

    explicit MessageComposerView(ChatProvider &chat, QObject *parent = nullptr);
    ~MessageComposerView() override;

    ChatProvider &chat() const { return m_chat; }
    AppContext &context() const;

    // Takes the chat's composer and listens to it, and loads the mention
    // candidates of a group once. Before it the listeners do nothing.
    void start();
    // Stops the recorder and the countdown and lets go of the controller.
    void dispose();

    // --- the state ---
    bool mentionsVisible() const { return m_mentionsVisible; }
    const QString &mentionQuery() const { return m_mentionQuery; }
    int mentionStart() const { return m_mentionStart; }
    const QJsonArray &mentionCandidates() const { return m_mentionCandidates; }
    int slowModeLeft() const { return m_slowModeLeft; }
    RichTextController *editorController() const { return m_editorController; }
    bool formattingPanelOpen() const { return m_formattingPanelOpen; }
    bool hasSelection() const { return m_hasSelection; }
    const std::optional<QString> &linkPreviewUrl() const { return m_linkPreviewUrl; }
    WaveformRecorder &waveformRecorder() const { return *m_waveformRecorder; }
    // Tests put in a recorder of their own.
    void setWaveformRecorder(std::unique_ptr<WaveformRecorder> recorder);

    // The candidates whose "username" contains the query (letter case
    // ignored), in the members' order; none in a one-to-one chat.
    QList<QJsonObject> filteredCandidates() const;
    // The hint over an empty editor: one-time, disappearing or plain.
    QString hintText() const;
    // The text shown in place of the editor during slow mode.
    QString slowModeText() const;
    // The send button (not the record button) is shown.
    bool showsSendButton() const;

    // --- operations ---
    void setMentionCandidates(QJsonArray members);
    void toggleFormattingPanel();
    void closeLinkPreview();
    void startSlowMode(int seconds);
    void insertMention(const QString &username);
    // Enter keys of the editor: true when the key was taken (a send).
    bool onEnterKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat);
    void onDocumentChanged();
    void onSelectionChanged();

    // Sends what the composer holds; with nothing to send only the alert
    // plays. A failed send throws before the confirmation and the slow-mode
    // step.
    QCoro::Task<void> onSend(std::optional<QDateTime> scheduledAt = std::nullopt, bool silent = false);
    QCoro::Task<void> loadMentionCandidates();
    QCoro::Task<void> startVoiceRecording();
    QCoro::Task<void> finishVoiceRecording();
    QCoro::Task<void> cancelVoiceRecording();
    // The attach menu's "Файл": one file as the pending attachment.
    QCoro::Task<void> pickFile();
    // The attach menu's "Медиа": one picture or video becomes the pending
    // attachment; several are uploaded and sent one by one.
    QCoro::Task<void> attachFromGallery();
    // A recorded video note: uploaded and sent as a "video_note".
    QCoro::Task<void> sendVideoNote(QString file);
    // The attach menu's "Локация": this machine's position, sealed as a
    // typed text is (share_location.h).
    QCoro::Task<void> shareLocation();
    // Flips the pending attachment's pause; resuming sends again.
    QCoro::Task<void> togglePause();

    // Link detection on a plain text: the address to preview, or none.
    // `serverOrigin` is the client's own server ("http://host:port").
    static std::optional<QString> detectLink(const QString &text, const QString &serverOrigin);

Q_SIGNALS:
    void changed();
    // A send begun here (Enter) failed: the widget shows a snack.
    void failed(const QString &message);

public:
    // Runs onSend on its own (Enter): a failure is logged as
    // "MessageComposerView: send failed: <reason>" and told through failed().
    void sendDetached();

private:
    QCoro::Task<void> reportedSend();
    void tick();
    void onSlowModeTick();
    void updateMentions(const QString &text);
    void updateLink(const QString &text);
    void updateMarkerTick(const QString &text);

    ChatProvider &m_chat;
    Lifetime m_lifetime;

    bool m_mentionsVisible = false;
    QString m_mentionQuery;
    int m_mentionStart = -1;
    QJsonArray m_mentionCandidates;
    int m_slowModeLeft = 0;
    ClockTimer *m_slowModeTimer = nullptr;
    RichTextController *m_editorController = nullptr;
    QString m_previousText;
    bool m_formattingPanelOpen = false;
    bool m_hasSelection = false;
    std::optional<QString> m_linkPreviewUrl;
    std::unique_ptr<WaveformRecorder> m_waveformRecorder;

    bool m_started = false;
    bool m_disposed = false;
    QList<QMetaObject::Connection> m_listeners;
};
