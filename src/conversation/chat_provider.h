#pragma once

#include "conversation/chat_assistant.h"
#include "conversation/chat_history.h"
#include "conversation/chat_peer_key.h"
#include "conversation/chat_tab.h"
#include "conversation/chat_topics.h"
#include "conversation/pending_attachment.h"
#include "core/async/lifetime.h"
#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class AppContext;
class ChatLiveEvents;
class ChatSender;
class ChatScrollController;
class Clock;
class DraftService;
class E2eeManager;
class GroupE2eeManager;
class MessageStoreService;
class Preferences;
class ResumableUpload;
class RichTextController;
class SocketProvider;
struct DraftConversation;

// The optional parts of a conversation's identity.
struct ChatProviderOptions
{
    std::optional<qint64> groupId;
    bool isChannel = false;
    QString role = QStringLiteral("member");
};

// The state of one open conversation: a one-to-one chat, a group or channel
// (optionally narrowed to a topic), the chat with oneself or with the
// assistant account. Everything the chat screen shows is read here, every
// change is announced by changed(), and the screen's parts act through its
// operations. It is a face over parts that each keep one concern: the
// history (ChatHistory), sending (ChatSender), live events (ChatLiveEvents),
// the peer's key (ChatPeerKey), topics (ChatTopics) and the assistant
// (ChatAssistant). The composer reaches it through its RichTextController and the
// message list through its ChatScrollController; no widget is involved.
//
// The conversation changes only through showConversation and
// leaveConversation (a desktop pane's chat following the selected tab). Each
// change starts a new generation: work begun for the previous conversation (loads, sends,
// live events, timers) finishes without touching the new one's state. A send
// whose text has left the composer always completes for the conversation it
// was written in.
class ChatProvider : public QObject
{
    Q_OBJECT
public:
    // The assistant account; its messages are never sealed.
    static constexpr qint64 systemAccountId = 777;
    static constexpr int kTypingClearMs = 3000;
    static constexpr int kEditDelayMs = 100;
    static constexpr int kScrollDelayMs = 100;
    static constexpr int kScrollToMessageMs = 400;
    // An older page loads when the list is this close to its oldest end.
    static constexpr double kLoadOlderWithinPx = 200;
    static constexpr int kExportedMessages = 50;

    // Starts init() at once. The end-to-end manager must be installed in the
    // context; the draft service and the media services are taken from it or
    // added to it.
    ChatProvider(AppContext &context, bool isGroup, qint64 myId, qint64 peerId,
        ChatProviderOptions options = {}, QObject *parent = nullptr);
    ~ChatProvider() override;

    // --- the conversation ---
    qint64 myId() const { return m_myId; }
    AppContext &context() const { return m_context; }
    ApiClient &api() const { return m_api; }
    qint64 peerId() const { return m_peerId; }
    std::optional<qint64> groupId() const { return m_groupId; }
    bool isGroup() const { return m_isGroup; }
    bool isChannel() const { return m_isChannel; }
    const QString &role() const { return m_role; }
    std::optional<qint64> topicId() const { return m_topics.current(); }

    // --- its state ---
    // Oldest first; local copies of messages being sent have negative ids.
    const QList<ChatMessage> &messageList() const { return m_history.messages(); }
    // What every view of the conversation shows: with the in-chat search open
    // and a query, the messages whose text contains it.
    QList<ChatMessage> visibleMessages() const;
    bool peerOnline() const;
    bool peerTyping() const;
    bool loadingMore() const { return m_loadingMore; }
    bool busy() const { return m_busy; }
    bool disposed() const { return m_disposed; }
    const std::optional<ChatMessage> &replyTarget() const { return m_replyTarget; }
    const std::optional<ChatMessage> &editTarget() const { return m_editTarget; }
    const std::optional<QByteArray> &peerPublicKey() const { return m_peerKey.key(); }
    bool peerIsBot() const { return m_peerKey.peerIsBot(); }
    bool oneTimeMode() const { return m_oneTimeMode; }
    qint64 expireIn() const { return m_expireIn; }
    bool searching() const { return m_searching; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QStringList &smartReplies() const { return m_smartReplies; }
    bool blockedByThem() const { return m_peerKey.blockedByThem(); }
    bool blockedByMe() const { return m_peerKey.blockedByMe(); }
    bool hasEscalation() const { return m_assistant.hasEscalation(); }
    const std::optional<PendingAttachment> &pendingAttachment() const;
    const QStringList &mutedChats() const { return m_mutedChats; }
    bool videoNoteMode() const { return m_videoNoteMode; }
    // A voice message is being recorded: the composer shows its recording bar.
    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);
    bool isMuted() const;
    // The assistant's last summary of the chat, until the screen closes it.
    const std::optional<QString> &summary() const { return m_assistant.summary(); }
    bool summarizing() const { return m_assistant.summarizing(); }

    ChatScrollController &scrollController() const { return *m_scrollController; }
    RichTextController &composer() const { return *m_composer; }

    void setOneTimeMode(bool on);
    // Sets the disappearing timer (0: none) and ends one-time mode.
    void setExpireIn(qint64 seconds);
    // Flips one-time mode; turned on, it ends the timer.
    void toggleOneTime();

    // --- start-up and history ---
    QCoro::Task<void> reload();
    void loadMutedChats();
    QCoro::Task<void> restoreDraft();
    void loadCachedMessages();
    // The newest page replaces the list; local copies still being sent or
    // waiting to be sent again stay. A failed load keeps the list and
    // reports the failure (historyLoadFailed).
    QCoro::Task<void> refreshMessages();
    QCoro::Task<void> loadMoreMessages();
    // A one-time message was read: it leaves the list and the box before the
    // server is told, so that no stored copy returns at the next open or
    // stays readable offline, even when the request fails.
    QCoro::Task<void> burnMessage(qint64 messageId);
    QCoro::Task<void> resyncAfterReconnect();
    QCoro::Task<void> loadEscalations();
    // Hands a one-to-one chat back to the assistant; failures are ignored.
    QCoro::Task<void> resolveEscalation();

    // --- topics ---
    // Narrows the chat to a topic (none: the whole group), loads its newest
    // messages and its draft.
    QCoro::Task<void> selectTopic(std::optional<qint64> topicId);
    // Deletes a topic of the group; the chat leaves it when it was open.
    // Failures are logged.
    QCoro::Task<void> deleteTopic(qint64 topicId);

    // --- the assistant ---
    // Summarises the last listed messages; nothing without messages.
    QCoro::Task<void> summarize();
    void clearSummary();
    // Asks the assistant about the chat; nothing for a blank question.
    QCoro::Task<void> aiSearch(QString question);
    void clearAiSearch();
    bool aiSearching() const { return m_assistant.searching(); }
    const std::optional<QString> &aiAnswer() const { return m_assistant.answer(); }

    // --- chat-level actions ---
    QCoro::Task<void> toggleMute();
    // Blocks or unblocks the peer. A refused block throws; a refused unblock
    // keeps the flag and gives false.
    QCoro::Task<bool> toggleBlock();
    // Clears a one-to-one history on the server, then the list and the
    // stored server copies; failures throw and keep both. Groups and
    // channels have no history to clear here: nothing happens.
    QCoro::Task<void> clearHistory();

    // --- sending ---
    // Sends what the composer holds: the pending attachment, an edit of the
    // edit target, or a new text (sealed whenever a key is known). Sealing
    // failures throw and keep the composer; a failed post marks the local
    // copy "error" and stores it for the offline queue, with the body it
    // posted when no answer came (the server may hold it already).
    QCoro::Task<void> sendMessage(bool silent = false, std::optional<QDateTime> scheduledAt = std::nullopt);
    QCoro::Task<void> sendMediaMessage(QString caption, QString fileUrl, QString messageType,
        std::optional<QDateTime> scheduledAt = std::nullopt, bool silent = false);
    // Failures reach the caller.
    QCoro::Task<void> sendPoll(
        QString question, QStringList options, bool isAnonymous, bool isQuiz, int correctId);
    void attachFile(QString file, QString messageType);
    void clearAttachment();
    void setUploadPaused(bool paused);
    // The pending attachment's progress (nothing when none is pending).
    void onUploadProgress(double progress);
    // The chunked upload of a file: its served address, the path itself when
    // it already is an http(s) address, or none when it failed or stopped.
    // Started while an attachment is pending, it stops at the next chunk
    // boundary once that attachment is paused, removed or replaced (its keys
    // stay for the resume); otherwise only when the chat goes.
    QCoro::Task<std::optional<QString>> uploadResumable(
        QString file, std::function<void(double)> onProgress = {});
    // Removes the local draft now and the server's copy on its own: a send
    // must not wait a round trip for it.
    void clearDraft();
    // The composer's document as the JSON text of its Delta.
    QString composerDelta() const;

    // A text of this chat sealed as a typed text is: with the peer's key, or
    // the group's stored key, whenever one is known (never for the assistant
    // account or the chat with oneself); unchanged when none is. Throws when
    // sealing fails: the caller then posts nothing.
    struct SealedText
    {
        QString text;
        bool sealed = false;
    };
    QCoro::Task<SealedText> sealTypedText(QString text);

    // --- live events ---
    // Takes this chat's frame types from the socket's router: one frame at a
    // time, in arrival order.
    void subscribeSocket();
    // Opens what can be opened, stores the result and gives it back.
    QCoro::Task<ChatMessage> prepareIncoming(ChatMessage message);
    void onLiveMessage(ChatMessage message);
    void mergeMessages(QList<ChatMessage> fetched);
    // The message list showed these messages from others: they count as read
    // here. The server already has them read (the chat marks them when it
    // loads and as they arrive).
    void markShownAsRead(const QSet<qint64> &ids);

    // --- local operations ---
    void sendTyping(bool isTyping);
    void startReply(ChatMessage message);
    void startEdit(ChatMessage message);
    void cancelReplyEdit();
    void setBusy(bool busy);
    // Asks the server for the opposite of `pinned`; the list changes only
    // when the "pin_message" frame comes back. Failures are logged.
    QCoro::Task<void> togglePin(qint64 messageId, bool pinned);
    void toggleSearch();
    // Stored lower-cased, not trimmed.
    void setSearchQuery(const QString &query);
    void toggleVideoNoteMode();
    // The last 50 messages as "name: text" lines, for the assistant; one-time
    // messages are left out (only their reader shows their text).
    QString exportText() const;
    void scrollToBottomSoon();
    // A jump to the newest end asked for and not yet due.
    bool scrollPending() const { return m_pendingScrolls > 0; }
    void scrollToMessage(qint64 id);
    // The first listed server id (0 when none): where an older page ends.
    qint64 firstServerId() const;
    bool inCurrentTopic(const ChatMessage &message) const;
    void dispose();

    // --- changing the conversation ---
    // Shows the tab's conversation from scratch: its history, draft and
    // live events.
    void showConversation(const ChatTab &tab);
    // Leaves the conversation: nothing is shown until the next one.
    void leaveConversation();

Q_SIGNALS:
    void changed();
    // The composer should take the keyboard focus.
    void composerFocusRequested();
    // A history load failed; the list shown is unchanged.
    void historyLoadFailed(const QString &error);
    // A reload is through: history loaded and live events subscribed.
    void reloadFinished();

private:
    friend class ChatSender;
    friend class ChatLiveEvents;

    // Whether work begun earlier may still act on the provider: it exists,
    // is not disposed and (current()) shows the same conversation.
    LifeGuard guard() const { return m_lifetime.guard(); }
    ChatConversation conversation() const;
    DraftConversation draftConversation() const;
    Clock &clock() const;

    QCoro::Task<void> init();
    void startDetached(QCoro::Task<void> task, QString what);
    void notifyIfAlive();
    void onScroll();
    void onComposerChanged();
    void beginConversation();
    void recordActivity();
    void sendFrame(QJsonObject frame);
    QCoro::Task<void> scrollToBottomLater(LifeGuard guard);

    // History loads (chat_provider_history.cpp).
    QCoro::Task<QList<ChatMessage>> preparePage(QJsonArray page, LifeGuard guard);
    // The local ids the offline queue still holds, asked of the box only
    // while failed copies of this chat went there.
    QSet<qint64> stillQueuedIds() const;
    void dropResentCopies();
    // Static: it runs from the failure paths of loads that may outlive the
    // chat; the provider is reached only while the guard is current.
    static void reportLoadFailure(
        ChatProvider *provider, const QString &line, const std::exception &error, const LifeGuard &guard);

    // A one-to-one chat whose texts go with the peer's key at all: not the
    // assistant account's and not the chat with oneself.
    bool usesPeerKey() const;
    // Whether texts of this chat are (or may be) sealed: then neither drafts
    // nor the assistant get them in clear.
    bool sealsTexts() const;

    AppContext &m_context;
    ApiClient &m_api;
    SocketProvider &m_socket;
    MessageStoreService &m_store;
    Preferences &m_preferences;
    DraftService &m_drafts;
    E2eeManager &m_e2ee;
    GroupE2eeManager *m_groupKeys = nullptr;
    ResumableUpload &m_uploads;

    qint64 m_myId = 0;
    qint64 m_peerId = 0;
    std::optional<qint64> m_groupId;
    bool m_isGroup = false;
    bool m_isChannel = false;
    QString m_role;
    // A key of this group is stored on this device.
    bool m_groupKeyKnown = false;

    ChatHistory m_history;
    ChatTopics m_topics;
    ChatPeerKey m_peerKey;
    ChatAssistant m_assistant;
    std::unique_ptr<ChatSender> m_sender;
    std::unique_ptr<ChatLiveEvents> m_live;

    bool m_loadingMore = false;
    // The oldest message listed when the server last had nothing older:
    // asking again from there only flashes the busy line.
    qint64 m_nothingOlderThan = 0;
    bool m_busy = false;
    bool m_videoNoteMode = false;
    bool m_recording = false;
    bool m_disposed = false;
    std::optional<ChatMessage> m_replyTarget;
    std::optional<ChatMessage> m_editTarget;
    bool m_oneTimeMode = false;
    qint64 m_expireIn = 0;
    bool m_searching = false;
    QString m_searchQuery;
    QStringList m_smartReplies;
    QStringList m_mutedChats;
    bool m_composerHasText = false;
    // Set while a draft is put into the composer: that is no typing.
    bool m_restoringDraft = false;
    // This conversation's composer has asked the draft service for a save.
    bool m_draftScheduled = false;
    int m_pendingScrolls = 0;

    ChatScrollController *m_scrollController = nullptr;
    RichTextController *m_composer = nullptr;

    // Ends at dispose; moves on with every change of conversation.
    Lifetime m_lifetime;
};
