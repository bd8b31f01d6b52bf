/*
 * Holds what the home screen draws and announces changes through changed(). init() subscribes to
 * the socket and asks for the first load; later socket frames and a closing side screen also go
 * through loadData(), which leaves the work to a single runLoads() loop around loadOnce(). The row
 * getters filter and sort the loaded arrays on each call and store nothing. The split view methods
 * keep the selected ids and the side screen in step with the ChatTabsProvider the caller passes
 * in. The load coroutines check a LifeGuard after waiting, because dispose() may have run
 * meanwhile.
 */
#include "home/users_list_screen_view.h"

#include "conversation/chat_tabs_provider.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/frame_router.h"
#include "core/net/frame_types.h"
#include "core/net/json_util.h"
#include "core/net/socket_provider.h"
#include "home/home_log.h"
#include "home/home_routes.h"
#include "platform/preferences.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// The pinned and muted lists are stored as string lists, the folder order as one string of JSON.
// This class writes only the pinned list; it just reads the other two.
const QString kPinnedChats = QStringLiteral("pinned_chats");
const QString kMutedChats = QStringLiteral("muted_chats_list_v1");
const QString kFolderOrder = QStringLiteral("folder_order_v1");

} // namespace

UsersListScreenView::UsersListScreenView(
    AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_myId(myId)
    , m_myName(std::move(myName))
    , m_initialAvatarUrl(std::move(myAvatarUrl))
{ }

UsersListScreenView::~UsersListScreenView()
{
    dispose();
}

// The subscription comes before the first load, so a change reported while that load runs asks for
// another one instead of being missed.
void UsersListScreenView::init()
{
    m_myAvatarUrl = m_initialAvatarUrl.value_or(QString());
    subscribeSocket();
    detach(loadLocalPrefs(), QStringLiteral("UsersListScreen: local lists"));
    detach(requestMediaPermissions(), QStringLiteral("UsersListScreen: media permissions"));
    detach(loadData(), QStringLiteral("UsersListScreen: load"));
}

void UsersListScreenView::subscribeSocket()
{
    // A second call must not register the handlers again, and after dispose() nothing would
    // unsubscribe them.
    if (m_subscribed || !isShown())
        return;
    m_subscribed = true;
    // The frames only say that something changed: the whole list is asked again.
    const auto reload
        = [this](const QJsonObject &) { detach(loadData(), QStringLiteral("UsersListScreen: load")); };
    FrameRouter::Subscription subscription = m_context.socket().frames().subscribe(this);
    for (const QLatin1StringView type :
        { frame_type::kStatus, frame_type::kMessage, frame_type::kDeleteMessage, frame_type::kEditMessage,
            frame_type::kDelivered, frame_type::kRead })
        subscription.onPlain(type, reload);
}

QCoro::Task<void> UsersListScreenView::requestMediaPermissions()
{
    co_return;
}

// Takes a ticket from m_asked and waits until m_answered reaches it. A load already running does
// not count, since its requests may have been sent before the change the caller wants to see.
QCoro::Task<void> UsersListScreenView::loadData()
{
    if (!isShown())
        co_return;
    const LifeGuard guard = m_lifetime.guard();
    const quint64 ask = ++m_asked;
    // runLoads() runs up to its first wait inside this call, so m_running is already set when the
    // next ask comes and no second loop starts.
    if (!m_running)
        detach(runLoads(), QStringLiteral("UsersListScreen: load"));
    // A release can belong to an earlier load, so the ticket is compared again after each wake-up.
    // The guard is tested first because the members may be gone by then.
    while (guard.alive() && m_answered < ask)
        co_await m_loadEnded.wait();
}

// Repeats loadOnce() until every ask is covered. For example, ask 1 starts a load with m_covered =
// 1; asks 2, 3 and 4 arrive while it runs. Its end sets m_answered to 1, then one more load covers
// 4 and answers all three together.
QCoro::Task<void> UsersListScreenView::runLoads()
{
    const LifeGuard guard = m_lifetime.guard();
    m_running = true;
    while (guard.alive() && m_covered < m_asked) {
        // The count is fixed before the requests go out: asks that arrive during the load raise
        // m_asked above it and so cause another round.
        const quint64 covers = m_asked;
        m_covered = covers;
        co_await loadOnce();
        if (!guard.alive())
            co_return;
        m_answered = covers;
        // Waiters resume at once, before anything else can ask for a load.
        m_loadEnded.release();
        // A resumed waiter may have disposed of this object, so the guard is needed again before
        // the signal.
        if (!guard.alive())
            co_return;
        Q_EMIT loadEnded();
    }
    if (guard.alive())
        m_running = false;
}

// Failures end here and do not reach runLoads(), which therefore counts a failed load as answered
// and lets its waiters go on.
QCoro::Task<void> UsersListScreenView::loadOnce()
{
    const LifeGuard guard = m_lifetime.guard();
    ++m_loadsStarted;
    m_isLoading = true;
    m_hasError = false;
    Q_EMIT changed();

    ApiClient &api = m_context.api();
    Preferences &preferences = m_context.preferences();
    // The four requests run side by side: each task runs to its first wait
    // when made, and is awaited afterwards.
    QCoro::Task<QJsonArray> users = api.getUsers();
    QCoro::Task<QJsonArray> groups = api.getMyGroups();
    QCoro::Task<QJsonArray> stories = api.getStoriesFeed();
    QCoro::Task<QJsonArray> folders = api.getFolders();
    try {
        // The answers are gathered in locals and assigned only when all four are in, so a failure
        // in one request leaves the previous lists untouched and never mixes old and new ones.
        QJsonArray userList = co_await std::move(users);
        QJsonArray groupList = co_await std::move(groups);
        QJsonArray storyList = co_await std::move(stories);
        QJsonArray folderList = co_await std::move(folders);
        if (!guard.alive())
            co_return;
        m_users = std::move(userList);
        m_groups = std::move(groupList);
        m_stories = std::move(storyList);
        m_folders = orderedFolders(std::move(folderList), preferences.getString(kFolderOrder));
        m_isLoading = false;
        m_hasError = false;
        Q_EMIT changed();
        co_await loadLocalPrefs();
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "UsersListScreen: Ошибка загрузки данных:" << e.what();
        if (!guard.alive())
            co_return;
        m_isLoading = false;
        m_hasError = true;
        Q_EMIT changed();
    }
}

// Example: the stored order "[3,1]" and folders 1, 2, 3 give positions 1, -1, 0, and the result is
// 3, 1, 2. Ids in the order that match no folder have no effect.
QJsonArray UsersListScreenView::orderedFolders(QJsonArray folders, const std::optional<QString> &storedOrder)
{
    if (!storedOrder)
        return folders;
    const QJsonDocument document = QJsonDocument::fromJson(storedOrder->toUtf8());
    if (!document.isArray())
        return folders;
    QList<qint64> order;
    for (const QJsonValue &id : document.array()) {
        // One id that is not a whole number, such as "3" in quotes or 1.5, drops the whole order
        // rather than applying part of it.
        if (!id.isDouble() || id.toDouble() != double(qint64(id.toDouble())))
            return folders;
        order.append(qint64(id.toDouble()));
    }
    QList<QJsonObject> items;
    QList<qsizetype> positions;
    for (const QJsonValue &folder : std::as_const(folders)) {
        const QJsonValue id = folder.toObject().value(QLatin1String("id"));
        if (!id.isDouble() || id.toDouble() != double(qint64(id.toDouble())))
            return folders;
        items.append(folder.toObject());
        positions.append(order.indexOf(qint64(id.toDouble())));
    }
    // Indexes are sorted instead of the folders, so that the comparison can look up each folder's
    // position by its original place.
    QList<qsizetype> indexes(items.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    // Folders named in the order come first, in that order; the others keep
    // the server's order after them.
    std::stable_sort(indexes.begin(), indexes.end(), [&](qsizetype a, qsizetype b) {
        const qsizetype ia = positions.at(a);
        const qsizetype ib = positions.at(b);
        // Position -1 means the folder is not in the order. Two such folders compare as equal, and
        // the stable sort then leaves them as they were.
        if (ia < 0 || ib < 0)
            return ia >= 0 && ib < 0;
        return ia < ib;
    });
    QJsonArray sorted;
    for (const qsizetype index : indexes)
        sorted.append(items.at(index));
    return sorted;
}

// Has no wait inside, so the lists are already replaced when the call returns. It runs at init()
// and again after each successful load.
QCoro::Task<void> UsersListScreenView::loadLocalPrefs()
{
    if (!isShown())
        co_return;
    const Preferences &preferences = m_context.preferences();
    m_pinnedChats = preferences.getStringList(kPinnedChats).value_or(QStringList());
    m_mutedChats = preferences.getStringList(kMutedChats).value_or(QStringList());
    m_drafts.clear();
    // The closing underscore keeps accounts apart: without it the prefix for user 1 would also
    // match the drafts of user 12.
    const QString mine = QStringLiteral("draft_local_") + QString::number(m_myId) + QLatin1Char('_');
    for (const QString &key : preferences.keys()) {
        if (key.startsWith(mine))
            m_drafts.insert(key, preferences.getString(key).value_or(QString()));
    }
    Q_EMIT changed();
    co_return;
}

// The key must match the stored one exactly: for user 7 and peer 42 it is "draft_local_7_42_0_0",
// for group 9 "draft_local_7_0_9_0". A draft that does not parse or has no text counts as none. It
// reads the copy made by loadLocalPrefs(), so a newer draft shows only after the next read.
std::optional<QString> UsersListScreenView::draftPreview(qint64 peerId, qint64 groupId) const
{
    const QString key = QStringLiteral("draft_local_%1_%2_%3_0").arg(m_myId).arg(peerId).arg(groupId);
    const QString stored = m_drafts.value(key);
    if (stored.isEmpty())
        return std::nullopt;
    const std::optional<QJsonObject> draft = json::parseObject(stored.toUtf8());
    if (!draft)
        return std::nullopt;
    const QString text = json::toText(draft->value(QLatin1String("text")));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// May be called early and runs again from the destructor, where the first check makes it do
// nothing.
void UsersListScreenView::dispose()
{
    if (m_lifetime.ended())
        return;
    // The lifetime must end before the release below: a waiter woken while the guard still reads
    // alive would find its ticket unanswered and wait again.
    m_lifetime.end();
    if (m_subscribed)
        m_context.socket().frames().unsubscribe(this);
    // Waiters of loadData see the end and return.
    m_loadEnded.release();
    Q_EMIT loadEnded();
}

void UsersListScreenView::setSelectedFolderId(std::optional<qint64> folderId)
{
    m_selectedFolderId = folderId;
    Q_EMIT changed();
}

// The index is 0 or 1; other values and the current one are ignored without a signal.
void UsersListScreenView::setCurrentTab(int index)
{
    if (index == m_currentTab || index < 0 || index > 1)
        return;
    m_currentTab = index;
    Q_EMIT changed();
}

void UsersListScreenView::setStoriesCollapsed(bool collapsed)
{
    m_storiesCollapsed = collapsed;
    Q_EMIT changed();
}

// Changes only the loaded copy, so the next load puts the server's counts back. An absent id
// leaves its list alone.
void UsersListScreenView::clearUnread(std::optional<qint64> peerId, std::optional<qint64> groupId)
{
    const auto clear = [](QJsonArray &entries, qint64 id, std::initializer_list<const char *> keys) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // toObject() gives a copy, so the edited entry has to be written back with replace().
            QJsonObject entry = entries.at(i).toObject();
            if (json::toInt(entry.value(QLatin1String("id"))) != id)
                continue;
            for (const char *key : keys)
                entry.insert(QLatin1String(key), 0);
            entries.replace(i, entry);
        }
    };
    if (peerId)
        clear(m_users, *peerId, { "unread_count", "is_unread" });
    if (groupId)
        clear(m_groups, *groupId, { "unread_count" });
    Q_EMIT changed();
}

// Ids are kept as text, the form compareChats() looks up. removeAll() also drops duplicates that a
// stored list may contain.
void UsersListScreenView::togglePinned(const QJsonObject &entry)
{
    const QString id = json::toText(entry.value(QLatin1String("id")));
    if (m_pinnedChats.contains(id))
        m_pinnedChats.removeAll(id);
    else
        m_pinnedChats.append(id);
    m_context.preferences().setStringList(kPinnedChats, m_pinnedChats);
    Q_EMIT changed();
}

QJsonArray UsersListScreenView::visibleUsers() const
{
    return admitted(m_users, QLatin1String("target_id"));
}

QJsonArray UsersListScreenView::visibleGroups() const
{
    return admitted(m_groups, QLatin1String("group_id"));
}

// Keeps the entries whose id is listed under `itemKey` in the selected folder. With items
// {target_id: 5, group_id: 0} and {target_id: 0, group_id: 9}, the users are narrowed to 5 and the
// groups to 9.
QJsonArray UsersListScreenView::admitted(const QJsonArray &entries, QLatin1String itemKey) const
{
    if (!m_selectedFolderId)
        return entries;
    const auto folder = std::find_if(m_folders.begin(), m_folders.end(), [&](const QJsonValue &f) {
        return json::toInt(f.toObject().value(QLatin1String("id"))) == m_selectedFolderId;
    });
    if (folder == m_folders.end())
        return entries;
    QSet<qint64> ids;
    for (const QJsonValue &item : (*folder).toObject().value(QLatin1String("items")).toArray()) {
        const QJsonValue id = item.toObject().value(itemKey);
        // A zero marks an item of the other kind, as in the example above, and is no id to admit.
        if (id == QJsonValue(0))
            continue;
        ids.insert(json::toText(id).toLongLong());
    }
    QJsonArray visible;
    for (const QJsonValue &entry : entries) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        if (id.isDouble() && ids.contains(qint64(id.toDouble())))
            visible.append(entry);
    }
    return visible;
}

// Two pinned chats compare as equal, so the order in which they were pinned plays no part.
int UsersListScreenView::compareChats(const QJsonObject &a, const QJsonObject &b) const
{
    const QJsonValue aId = a.value(QLatin1String("id"));
    const QJsonValue bId = b.value(QLatin1String("id"));
    if (json::toInt(aId) == m_myId)
        return -1;
    if (json::toInt(bId) == m_myId)
        return 1;
    const bool aPinned = m_pinnedChats.contains(json::toText(aId));
    const bool bPinned = m_pinnedChats.contains(json::toText(bId));
    if (aPinned != bPinned)
        return aPinned ? -1 : 1;
    return 0;
}

QJsonObject UsersListScreenView::savedMessagesEntry(const QString &favoriteName) const
{
    return QJsonObject {
        { QStringLiteral("id"), m_myId },
        { QStringLiteral("username"), favoriteName },
        { QStringLiteral("avatar_url"), QString() },
    };
}

// For user 1 with users 4, 5, 6 from the server and 6 pinned, the rows are 1, 6, 4, 5. The sort
// must be stable, since compareChats() answers 0 for most pairs. The folder filter does not touch
// the saved messages row, which is added here.
QJsonArray UsersListScreenView::chatEntries(const QString &favoriteName) const
{
    QList<QJsonObject> entries { savedMessagesEntry(favoriteName) };
    for (const QJsonValue &user : visibleUsers())
        entries.append(user.toObject());
    std::stable_sort(entries.begin(), entries.end(),
        [this](const QJsonObject &a, const QJsonObject &b) { return compareChats(a, b) < 0; });
    QJsonArray sorted;
    for (const QJsonObject &entry : std::as_const(entries))
        sorted.append(entry);
    return sorted;
}

void UsersListScreenView::showInPane(
    ChatTabsProvider &chats, const QString &screenType, const OpenChatRequest &request)
{
    // Set before the tabs are touched, so that the followTabs() handler, when a tab call triggers
    // it, finds the ids of the requested chat already in place.
    m_selectedPeerId = request.peerId;
    m_selectedGroupId = request.groupId;
    if (!request.opensConversation()) {
        m_sideScreen = screenType;
        m_isAssistantOpen = screenType == AiChatRoute::name;
        m_isSettingsOpen = screenType == SettingsRoute::name;
        chats.select(-1);
        Q_EMIT changed();
        return;
    }
    m_sideScreen.clear();
    m_isAssistantOpen = false;
    m_isSettingsOpen = false;
    const QList<ChatTab> &tabs = chats.tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        const ChatTab &tab = tabs.at(i);
        // The test of request.groupId is essential: two empty optionals compare equal, so without
        // it a request for a new one-to-one chat would match any open tab that has no group.
        if ((request.peerId && tab.peerId == *request.peerId)
            || (request.groupId && tab.groupId == request.groupId)) {
            chats.select(i);
            Q_EMIT changed();
            return;
        }
    }
    ChatTab tab;
    // A group tab gets peer 0, which is why followTabs() looks at the group first.
    tab.peerId = request.peerId.value_or(0);
    tab.groupId = request.groupId;
    tab.title = request.name;
    tab.avatarUrl = request.avatarUrl;
    tab.isGroup = request.isGroup;
    tab.isChannel = request.isChannel;
    tab.role = request.role.isEmpty() ? QStringLiteral("member") : request.role;
    chats.open(std::move(tab));
    Q_EMIT changed();
}

// Call it once for each provider, as every call adds another connection. `chats` is the sender, so
// the captured reference is not used after it is destroyed.
void UsersListScreenView::followTabs(ChatTabsProvider &chats)
{
    connect(&chats, &ChatTabsProvider::changed, this, [this, &chats] {
        std::optional<qint64> peer;
        std::optional<qint64> group;
        const int index = chats.selectedIndex();
        if (index >= 0 && index < chats.tabs().size()) {
            const ChatTab &tab = chats.tabs().at(index);
            group = tab.groupId;
            if (!group)
                peer = tab.peerId;
        }
        // Stops here when the selection already agrees, which avoids a needless rebuild after
        // showInPane() or showHome() has set the same ids.
        if (peer == m_selectedPeerId && group == m_selectedGroupId)
            return;
        m_selectedPeerId = peer;
        m_selectedGroupId = group;
        Q_EMIT changed();
    });
}

// As in showInPane(), the ids are cleared before select(-1), so the tab handler has nothing left
// to correct.
void UsersListScreenView::showHome(ChatTabsProvider &chats)
{
    expandChatList();
    m_sideScreen.clear();
    m_isAssistantOpen = false;
    m_isSettingsOpen = false;
    m_selectedPeerId.reset();
    m_selectedGroupId.reset();
    chats.select(-1);
    Q_EMIT changed();
}

void UsersListScreenView::closeSideScreen()
{
    m_sideScreen.clear();
    m_isAssistantOpen = false;
    m_isSettingsOpen = false;
    Q_EMIT changed();
    detach(loadData(), QStringLiteral("UsersListScreen: load"));
}

bool UsersListScreenView::isChatsSelected(const ChatTabsProvider &chats) const
{
    return m_sideScreen.isEmpty() && chats.selectedIndex() < 0;
}

// Writes the setting only when the list is folded. The update is not waited for, and its failure
// does not reach the caller.
void UsersListScreenView::expandChatList()
{
    AppSettingsProvider &settings = m_context.appSettings();
    if (settings.isChatListCollapsed())
        detach(settings.update({ .isChatListCollapsed = false }), QStringLiteral("UsersListScreen: chat list"));
}

void UsersListScreenView::toggleSidePanelCompact()
{
    m_isSidePanelCompact = !m_isSidePanelCompact;
    Q_EMIT changed();
}

// Night covers 23 and 0 to 4, along with any hour out of range. greeting(9, "") gives "Доброе
// утро, пользователь! 👋".
QString UsersListScreenView::greeting(int hour, const QString &name)
{
    QString salutation;
    if (hour >= 5 && hour <= 11)
        salutation = QStringLiteral("Доброе утро");
    else if (hour >= 12 && hour <= 17)
        salutation = QStringLiteral("Добрый день");
    else if (hour >= 18 && hour <= 22)
        salutation = QStringLiteral("Добрый вечер");
    else
        salutation = QStringLiteral("Доброй ночи");
    return salutation + QStringLiteral(", ") + (name.isEmpty() ? QStringLiteral("пользователь") : name)
        + QStringLiteral("! 👋");
}

// No life guard is needed: after the wait only the local profile is read, no member. A handle that
// is missing or not a string gives an empty result.
QCoro::Task<QString> UsersListScreenView::ownHandle()
{
    // The profile read answers an empty object on any failure.
    const QJsonObject profile = co_await m_context.api().getProfile(m_myId);
    const QJsonValue handle = profile.value(QLatin1String("handle"));
    co_return handle.isString() ? handle.toString() : QString();
}
