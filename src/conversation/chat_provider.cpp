// Construction, start-up and reload, the peer's profile and key, the local
// operations of the open chat and the change of conversation.
#include "conversation/chat_provider.h"

#include "conversation/chat_error.h"
#include "conversation/chat_live_events.h"
#include "conversation/chat_scroll_controller.h"
#include "conversation/chat_sender.h"
#include "conversation/conversation_log.h"
#include "core/app/app_context.h"
#include "core/app/dead_man_switch_service.h"
#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "core/store/draft_service.h"
#include "core/store/offline_queue_service.h"
#include "media/media_services.h"
#include "platform/preferences.h"
#include "richtext/rich_text_controller.h"
#include "security/e2ee_manager.h"
#include "security/group_e2ee_manager.h"
#include "security/security_services.h"

#include <QDebug>

namespace {

ResumableUpload &mediaUploads(AppContext &context)
{
    return resumableUpload(context);
}

// The frame is taken by value so that it lives in the coroutine's own state; a reference to the
// caller's object would dangle once sendFrame has returned and the send is still waiting.
QCoro::Task<void> sendOver(SocketProvider *socket, QJsonObject frame)
{
    co_await socket->send(std::move(frame));
}

} // namespace

// Members are built in the order the header declares them, so ChatSender and ChatLiveEvents
// receive this provider before m_scrollController, m_composer and m_lifetime exist. Their
// constructors may keep the reference but must not use those members.
ChatProvider::ChatProvider(AppContext &context, bool isGroup, qint64 myId, qint64 peerId,
    ChatProviderOptions options, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_api(context.api())
    , m_socket(context.socket())
    , m_store(context.messageStore())
    , m_preferences(context.preferences())
    , m_drafts(context.drafts())
    , m_e2ee(e2eeManager(context))
    , m_groupKeys(&groupE2eeManager(context))
    , m_uploads(mediaUploads(context))
    , m_myId(myId)
    , m_peerId(peerId)
    , m_groupId(options.groupId)
    , m_isGroup(isGroup)
    , m_isChannel(options.isChannel)
    , m_role(options.role)
    , m_peerKey([this] { notifyIfAlive(); })
    , m_assistant([this] { notifyIfAlive(); })
    , m_sender(std::make_unique<ChatSender>(*this))
    , m_live(std::make_unique<ChatLiveEvents>(*this))
    , m_scrollController(new ChatScrollController(this))
    , m_composer(new RichTextController(this))
{
    // Copies the offline queue has sent again leave the list.
    connect(
        &context.offlineQueue(), &OfflineQueueService::runFinished, this, &ChatProvider::dropResentCopies);
    // The chat is the first to need the channel: the socket starts here.
    context.startSocket();
    startDetached(init(), QStringLiteral("start-up"));
}

ChatProvider::~ChatProvider()
{
    // Called from the destructor body, while the parts it uses still exist. A chat disposed
    // earlier returns at once, as m_disposed is already set.
    dispose();
}

Clock &ChatProvider::clock() const
{
    return m_context.clock();
}

void ChatProvider::startDetached(QCoro::Task<void> task, QString what)
{
    detach(std::move(task), QStringLiteral("ChatProvider: ") + what);
}

ChatConversation ChatProvider::conversation() const
{
    return ChatConversation { m_myId, m_peerId, m_groupId, m_isGroup, m_topics.current() };
}

void ChatProvider::recordActivity()
{
    deadManSwitch(m_context).recordActivity();
}

DraftConversation ChatProvider::draftConversation() const
{
    // Zero stands for "no group" and "no topic" here. Every field is read at the time of the call,
    // so a draft must be saved before the ids or the topic change.
    DraftConversation draft;
    draft.myId = m_myId;
    draft.targetId = m_peerId;
    draft.groupId = m_groupId.value_or(0);
    draft.topicId = m_topics.current().value_or(0);
    draft.keyKnown = sealsTexts();
    return draft;
}

// --- start-up and reload ---

QCoro::Task<void> ChatProvider::init()
{
    try {
        loadMutedChats();
    } catch (const std::exception &error) {
        qCWarning(lcConversation).noquote()
            << "ChatProvider: the muted chats could not be read:" << error.what();
        co_return;
    }
    // Reload runs as a task of its own, so the two connections below are made as soon as it first
    // waits, not after the history has loaded.
    startDetached(reload(), QStringLiteral("reload"));
    connect(m_scrollController, &ChatScrollController::positionChanged, this, &ChatProvider::onScroll);
    connect(m_composer, &RichTextController::documentChanged, this, &ChatProvider::onComposerChanged);
}

void ChatProvider::loadMutedChats()
{
    m_mutedChats = m_preferences.getStringList(QStringLiteral("muted_chats_list_v1")).value_or(QStringList());
    notifyIfAlive();
}

// Loads the open conversation step by step. The guard is taken before the first wait and checked
// after each one: when showConversation has started another reload meanwhile, this run stops
// without touching the new state and without emitting reloadFinished.
QCoro::Task<void> ChatProvider::reload()
{
    const LifeGuard g = guard();
    recordActivity();
    loadCachedMessages();
    if (m_isGroup && m_groupId && m_groupKeys) {
        // Drafts and smart replies must know whether this group is sealed.
        GroupE2eeManager &groups = *m_groupKeys;
        const std::optional<QByteArray> key = co_await groups.loadGroupKey(*m_groupId);
        if (!g.current())
            co_return;
        m_groupKeyKnown = key.has_value();
    }
    // The chat with oneself and the assistant's chat skip the profile read, so for them the key
    // state stays as reset() left it.
    if (!m_isGroup && m_peerId != m_myId && m_peerId != systemAccountId) {
        co_await m_peerKey.load(m_api, m_peerId, g);
        if (!g.current())
            co_return;
    }
    co_await loadEscalations();
    if (!g.current())
        co_return;
    // The draft comes after both key steps because draftConversation() passes on sealsTexts();
    // asked earlier, it could describe a sealed chat as one without a key.
    co_await restoreDraft();
    if (!g.current())
        co_return;
    // Frames are taken before the page is asked for: a message stored after
    // the server read the page reaches the list only by its frame.
    subscribeSocket();
    co_await refreshMessages();
    if (!g.current())
        co_return;
    Q_EMIT reloadFinished();
}

QCoro::Task<void> ChatProvider::restoreDraft()
{
    const LifeGuard g = guard();
    DraftService &drafts = m_drafts;
    // A copy the server kept after its deletion failed must not outlive the send.
    startDetached(drafts.retryServerDeletion(draftConversation()), QStringLiteral("deleting the draft again"));
    const std::optional<Draft> draft = co_await drafts.loadLocal(draftConversation());
    // Without a stored draft the composer is left as it is. The guard check keeps a draft that
    // arrives late out of the next conversation's composer.
    if (!draft || !g.current())
        co_return;
    // Filling the editor fires documentChanged. Under this flag onComposerChanged only notes
    // whether there is text: no typing frame goes out and the draft just read is not scheduled for
    // saving again.
    m_restoringDraft = true;
    DraftService::applyToEditor(*draft, *m_composer);
    m_restoringDraft = false;
    m_composerHasText = !m_composer->plainText().trimmed().isEmpty();
    notifyIfAlive();
}

// --- local operations ---

bool ChatProvider::isMuted() const
{
    return m_mutedChats.contains(chatTabKey(m_peerId, m_groupId));
}

void ChatProvider::setOneTimeMode(bool on)
{
    m_oneTimeMode = on;
    notifyIfAlive();
}

void ChatProvider::setExpireIn(qint64 seconds)
{
    // A timer and burn-after-reading exclude each other.
    m_expireIn = seconds;
    m_oneTimeMode = false;
    notifyIfAlive();
}

void ChatProvider::toggleOneTime()
{
    m_oneTimeMode = !m_oneTimeMode;
    if (m_oneTimeMode)
        m_expireIn = 0;
    notifyIfAlive();
}

bool ChatProvider::peerOnline() const
{
    return m_live->peerOnline();
}

bool ChatProvider::peerTyping() const
{
    return m_live->peerTyping();
}

QList<ChatMessage> ChatProvider::visibleMessages() const
{
    // An open search with an empty query still shows the whole list. The query was lower-cased
    // when it was set, so only the message text is lowered in the loop.
    if (!m_searching || m_searchQuery.isEmpty())
        return messageList();
    QList<ChatMessage> found;
    for (const ChatMessage &message : messageList()) {
        if (message.text().toLower().contains(m_searchQuery))
            found.append(message);
    }
    return found;
}

void ChatProvider::toggleSearch()
{
    // Closing the search drops its query, so the next one starts empty. While it is open, onScroll
    // loads no older pages.
    m_searching = !m_searching;
    if (!m_searching)
        m_searchQuery.clear();
    notifyIfAlive();
}

void ChatProvider::setSearchQuery(const QString &query)
{
    m_searchQuery = query.toLower();
    notifyIfAlive();
}

void ChatProvider::toggleVideoNoteMode()
{
    m_videoNoteMode = !m_videoNoteMode;
    notifyIfAlive();
}

QString ChatProvider::exportText() const
{
    QStringList lines;
    const QList<ChatMessage> &messages = messageList();
    // Starts at most kExportedMessages from the end: with 120 messages at index 70, with 30 at
    // index 0, since the negative difference is raised to zero. Messages skipped below are not
    // replaced by older ones, so the result may hold fewer than 50 entries.
    for (qsizetype i = std::max<qsizetype>(0, messages.size() - kExportedMessages); i < messages.size(); ++i) {
        const ChatMessage &message = messages.at(i);
        const QString text = message.text().trimmed();
        if (message.messageType() == QLatin1String(ChatMessage::kTypeCallLog) || text.isEmpty()
            || message.isOneTime())
            continue;
        QString sender = message.senderName();
        // One's own messages get the fixed label whatever name they carry; the other label serves
        // only senders without a name.
        if (message.senderId() == m_myId)
            sender = QStringLiteral("Я");
        else if (sender.isEmpty())
            sender = QStringLiteral("Собеседник");
        lines.append(sender + QStringLiteral(": ") + text);
    }
    return lines.join(QLatin1Char('\n'));
}

void ChatProvider::sendTyping(bool isTyping)
{
    if (m_myId == m_peerId)
        return;
    sendFrame(QJsonObject {
        { QStringLiteral("type"), QString(frame_type::kTyping) },
        { QStringLiteral("sender_id"), m_myId },
        { QStringLiteral("receiver_id"), m_peerId },
        { QStringLiteral("is_typing"), isTyping },
    });
}

void ChatProvider::startReply(ChatMessage message)
{
    // A reply and an edit exclude each other: setting one target clears the other, here and in
    // startEdit.
    m_replyTarget = std::move(message);
    m_editTarget.reset();
    notifyIfAlive();
    Q_EMIT composerFocusRequested();
}

void ChatProvider::startEdit(ChatMessage message)
{
    std::optional<RichTextDelta> document;
    if (const std::optional<QString> rich = message.richText(); rich && !rich->isEmpty()) {
        try {
            document = RichTextDelta::fromJson(*rich);
        } catch (const std::exception &) {
            // Not a document: the plain text is edited instead.
        }
    }
    m_replyTarget.reset();
    // Copied rather than moved, because the next line may still need the message's plain text.
    m_editTarget = message;
    m_composer->setDocument(document ? *document : RichTextDelta::fromPlainText(message.text()));
    m_composer->moveCursor(0);
    notifyIfAlive();
    Q_EMIT composerFocusRequested();
}

void ChatProvider::cancelReplyEdit()
{
    m_replyTarget.reset();
    m_editTarget.reset();
    m_composer->clear();
    notifyIfAlive();
}

void ChatProvider::setBusy(bool busy)
{
    m_busy = busy;
    notifyIfAlive();
}

QCoro::Task<void> ChatProvider::togglePin(qint64 messageId, bool pinned)
{
    // Nothing after the wait reads a member, so the request may finish after the conversation has
    // changed.
    ApiClient &api = m_api;
    co_await api.pinMessage(messageId, !pinned);
}

QString ChatProvider::composerDelta() const
{
    return m_composer->toJson();
}

qint64 ChatProvider::firstServerId() const
{
    return m_history.firstServerId();
}

bool ChatProvider::inCurrentTopic(const ChatMessage &message) const
{
    return m_topics.shows(message);
}

void ChatProvider::onScroll()
{
    // Offset 0 is the newest end, so maxExtent minus offset is the distance to the oldest. With an
    // extent of 5000, offset 4850 leaves 150 px and goes on to load, while 4700 leaves 300 and
    // returns.
    const ChatScrollController &scroll = *m_scrollController;
    if (!scroll.hasPosition() || scroll.maxExtent() - scroll.offset() > kLoadOlderWithinPx)
        return;
    // Position changes arrive in quick succession, so a running load must block the next. An empty
    // list has no oldest message to page back from.
    if (m_loadingMore || m_history.isEmpty() || m_searching)
        return;
    startDetached(loadMoreMessages(), QStringLiteral("loading older messages"));
}

void ChatProvider::onComposerChanged()
{
    if (m_disposed)
        return;
    // Blanks alone count as no text. A typing frame goes out only when this value flips: the first
    // letter sends true, further letters send nothing, and emptying the composer sends false.
    const bool hasText = !m_composer->plainText().trimmed().isEmpty();
    if (m_restoringDraft) {
        m_composerHasText = hasText;
        return;
    }
    if (hasText != m_composerHasText) {
        m_composerHasText = hasText;
        sendTyping(hasText);
        notifyIfAlive();
    }
    m_drafts.scheduleSave(draftConversation(), *m_composer);
    // The draft service comes from the shared context, so its pending save alone does not prove
    // that this chat asked for it. Closing or leaving the chat therefore checks both.
    m_draftScheduled = true;
}

void ChatProvider::scrollToBottomSoon()
{
    // A count, not a flag, since jumps may overlap: two requests within the delay make it 2, and
    // scrollPending() stays true until the second has come due.
    ++m_pendingScrolls;
    startDetached(scrollToBottomLater(guard()), QStringLiteral("scrolling"));
}

QCoro::Task<void> ChatProvider::scrollToBottomLater(LifeGuard g)
{
    co_await clock().sleep(std::chrono::milliseconds(kScrollDelayMs));
    // Tests alive(), not current(): the count belongs to the provider, so it must go down even
    // when the conversation has changed, or scrollPending() would stay true for good.
    if (!g.alive())
        co_return;
    --m_pendingScrolls;
    // A jump asked for before the conversation changed belongs to the old one.
    if (g.current() && m_scrollController->hasPosition())
        m_scrollController->jumpToNewest();
}

void ChatProvider::scrollToMessage(qint64 id)
{
    const QList<ChatMessage> visible = visibleMessages();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible.at(i).id() == id) {
            // The scroll controller counts from the newest message, the list from the oldest. Of
            // 10 visible messages, the one at position 7 has index 10 - 1 - 7 = 2. An id that is
            // not visible, for instance filtered out by the search, causes no scroll.
            m_scrollController->scrollToIndex(int(visible.size()) - 1 - i, kScrollToMessageMs);
            return;
        }
    }
}

void ChatProvider::notifyIfAlive()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ChatProvider::sendFrame(QJsonObject frame)
{
    startDetached(sendOver(&m_socket, std::move(frame)), QStringLiteral("sending a frame"));
}

void ChatProvider::dispose()
{
    if (m_disposed)
        return;
    // A draft typed just before the chat closed is written now, not dropped.
    if (m_draftScheduled && m_drafts.isSavePending())
        startDetached(m_drafts.saveNow(draftConversation(), m_composer), QStringLiteral("saving the draft"));
    // Set before the teardown below, so that whatever it triggers no longer emits changed().
    m_disposed = true;
    m_lifetime.end();
    // Frames still queued for this chat are dropped.
    m_socket.frames().unsubscribe(this);
    // The composer and the scroll controller are child objects, deleted by the QObject base after
    // this class's own members are gone, so their signals must not reach the handlers here any
    // more.
    disconnect(m_composer, nullptr, this, nullptr);
    disconnect(m_scrollController, nullptr, this, nullptr);
    m_live->leaveConversation();
    // Sends waiting for the peer's key learn that the chat is gone.
    m_peerKey.release();
}

// --- changing the conversation ---

void ChatProvider::showConversation(const ChatTab &tab)
{
    if (m_disposed)
        return;
    // Must run before the ids are replaced: it saves the draft and ends the typing notice under
    // the old peer, group and topic. The reload comes last, so its guard and its requests belong
    // to the new conversation.
    beginConversation();
    m_peerId = tab.peerId;
    m_groupId = tab.groupId;
    m_isGroup = tab.isGroup;
    m_isChannel = tab.isChannel;
    m_role = tab.role;
    startDetached(reload(), QStringLiteral("reload"));
    notifyIfAlive();
}

void ChatProvider::leaveConversation()
{
    if (m_disposed)
        return;
    beginConversation();
    notifyIfAlive();
}

void ChatProvider::beginConversation()
{
    // What the composer holds belongs to the conversation being left: its
    // draft is written now and the composer is emptied for the next one.
    if (m_draftScheduled && m_drafts.isSavePending())
        startDetached(m_drafts.saveNow(draftConversation(), m_composer), QStringLiteral("saving the draft"));
    if (m_composerHasText)
        sendTyping(false);
    m_draftScheduled = false;
    // Emptying the composer must not look like typing. Without the flag, onComposerChanged would
    // schedule a save of the empty composer under the conversation being left, over the draft just
    // written.
    m_restoringDraft = true;
    m_composer->clear();
    m_restoringDraft = false;
    m_composerHasText = false;
    m_nothingOlderThan = 0;

    // Guards taken before this point stop being current but stay alive, which is how
    // scrollToBottomLater tells a changed conversation from a closed chat.
    m_lifetime.nextConversation();
    m_live->leaveConversation();
    m_history.clear();
    m_replyTarget.reset();
    m_editTarget.reset();
    // The topic is part of the draft's identity, so it is cleared only after the save above has
    // been given it.
    m_topics.select(std::nullopt);
    m_peerKey.reset();
    m_assistant.reset();
    m_smartReplies.clear();
    m_sender->leaveConversation();
    // Reload assigns this only for groups; left alone, a group's true would carry over into a
    // one-to-one chat.
    m_groupKeyKnown = false;
}
