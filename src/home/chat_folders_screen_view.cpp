/*
 * Loads the folders page's data, deletes folders and sends the ticks of a folder's chats to the
 * server, telling the page about each step through signals. Coroutines take a guard from
 * m_lifetime before they wait and ask it before they touch the view again, because the page may
 * close meanwhile. Ticks go through toggleFolderItem(), which records the wanted membership and
 * starts syncItem() unless one already runs for that chat. That loop is static and works on shared
 * state, so it can outlive the view.
 */
#include "home/chat_folders_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "home/chat_folder.h"
#include "home/home_log.h"

#include <QHash>
#include <QSet>

namespace {

// The kind is expressed by which id is not zero: user 7 gives target_id 7 and group_id 0, group 7
// the reverse. FolderSetup::of() reads items by the same rule.
QJsonObject itemBody(ChatFoldersScreenView::ChatKind kind, qint64 chatId)
{
    const bool user = kind == ChatFoldersScreenView::ChatKind::user;
    return QJsonObject {
        { QStringLiteral("target_id"), user ? chatId : 0 },
        { QStringLiteral("group_id"), user ? 0 : chatId },
    };
}

// Repeating a tick changes nothing: an id already present is not added twice, and unticking
// removes every copy of it.
void setTicked(QList<qint64> &ids, qint64 id, bool ticked)
{
    if (!ticked)
        ids.removeAll(id);
    else if (!ids.contains(id))
        ids.append(id);
}

} // namespace

FolderSetup FolderSetup::of(const QJsonObject &folder)
{
    FolderSetup setup;
    setup.folderId = json::toInt(folder.value(QLatin1String("id"))).value_or(0);
    setup.name = json::toText(folder.value(QLatin1String("name")));
    for (const QJsonValue &value : folder.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const std::optional<qint64> target = json::toInt(item.value(QLatin1String("target_id")));
        const std::optional<qint64> group = json::toInt(item.value(QLatin1String("group_id")));
        // Both ids must be readable even though one of them is normally 0; {"target_id": 7} alone
        // is skipped, {"target_id": 7, "group_id": 0} ticks user 7.
        if (!target || !group)
            continue;
        if (*target != 0)
            setup.userIds.append(*target);
        if (*group != 0)
            setup.groupIds.append(*group);
    }
    return setup;
}

// The chats whose requests run, and the membership each should end with.
struct ChatFoldersScreenView::ItemSync
{
    // Both members use the key built in toggleFolderItem(). An entry stays in `wanted` until its
    // loop has sent the newest value.
    QHash<QString, bool> wanted;
    QSet<QString> running;
};

ChatFoldersScreenView::ChatFoldersScreenView(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_sync(std::make_shared<ItemSync>())
{
}

ChatFoldersScreenView::~ChatFoldersScreenView()
{
    // Ends the guards before the members are destroyed, so a coroutine that resumes later leaves
    // without touching them.
    m_lifetime.end();
}

void ChatFoldersScreenView::dispose()
{
    m_lifetime.end();
}

QCoro::Task<void> ChatFoldersScreenView::loadFolders()
{
    const LifeGuard guard = m_lifetime.guard();
    if (!guard.alive())
        co_return;
    m_isLoading = true;
    Q_EMIT changed();
    ApiClient &api = m_context.api();
    // Side by side: each task runs to its first wait when made. Users and
    // groups answer an empty list when they fail; only the folders fail.
    QCoro::Task<QJsonValue> folders = api.get(QStringLiteral("/folders"));
    QCoro::Task<QJsonArray> users = api.getUsers();
    QCoro::Task<QJsonArray> groups = api.getMyGroups();
    try {
        // A failure of the folders throws here, before the assignments below, so all three lists
        // keep what they held.
        const QJsonValue folderAnswer = co_await std::move(folders);
        QJsonArray userList = co_await std::move(users);
        QJsonArray groupList = co_await std::move(groups);
        if (!guard.alive())
            co_return;
        // An answer that is not a list leaves the earlier folders in place, while users and groups
        // are still replaced.
        if (folderAnswer.isArray()) {
            // A folder is an object with a whole-number id; anything else
            // in the list could be neither shown nor deleted.
            QJsonArray kept;
            for (const QJsonValue &folder : folderAnswer.toArray()) {
                if (folder.isObject() && json::toInt(folder.toObject().value(QLatin1String("id"))))
                    kept.append(folder);
            }
            m_folders = kept;
        }
        m_users = std::move(userList);
        m_groups = std::move(groupList);
        m_isLoading = false;
        Q_EMIT changed();
    } catch (const std::exception &e) {
        // Logging uses no member, so it may come before the guard is asked; everything after it
        // needs the view.
        qCWarning(lcHome).noquote() << "ChatFoldersScreen: Ошибка загрузки данных папок:" << e.what();
        if (!guard.alive())
            co_return;
        m_isLoading = false;
        Q_EMIT changed();
        Q_EMIT snackRequested(m_context.locale().translate(QStringLiteral("error")), true);
    }
}

void ChatFoldersScreenView::openEditor()
{
    detach(hapticConfirm(), QStringLiteral("ChatFoldersScreen: haptic"));
    Q_EMIT editorRequested();
}

QCoro::Task<void> ChatFoldersScreenView::deleteFolder(qint64 folderId, QString folderName)
{
    // Taken before the confirmation, since the page can close while the question is open.
    const LifeGuard guard = m_lifetime.guard();
    detach(hapticAlert(), QStringLiteral("ChatFoldersScreen: haptic"));
    // With no confirmation set there is nobody to ask, and nothing is deleted.
    if (!m_confirmDelete)
        co_return;
    const bool confirmed = co_await m_confirmDelete(folderName);
    if (!confirmed || !guard.alive())
        co_return;
    m_isLoading = true;
    Q_EMIT changed();
    try {
        co_await m_context.api().del(folderPath(folderId));
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "ChatFoldersScreen: delete failed:" << e.what();
        if (!guard.alive())
            co_return;
        // On this path no reload follows, so the loading flag set above has to be cleared here.
        m_isLoading = false;
        Q_EMIT changed();
        Q_EMIT snackRequested(m_context.locale().translate(QStringLiteral("error")), true);
        co_return;
    }
    if (!guard.alive())
        co_return;
    // The reload keeps the loading state going and clears it itself when it ends, so the flag is
    // not reset in between.
    co_await loadFolders();
    if (guard.alive())
        Q_EMIT snackRequested(QStringLiteral("Папка успешно удалена"), false);
}

void ChatFoldersScreenView::openFolderSetup(const QJsonObject &folder)
{
    detach(hapticConfirm(), QStringLiteral("ChatFoldersScreen: haptic"));
    // Stored before the signal, so that a receiver can read folderSetup() at once.
    m_setup = FolderSetup::of(folder);
    Q_EMIT folderSetupRequested();
}

void ChatFoldersScreenView::closeFolderSetup(bool done)
{
    m_setup.reset();
    if (done)
        detach(loadFolders(), QStringLiteral("ChatFoldersScreen: load"));
}

void ChatFoldersScreenView::toggleFolderItem(qint64 folderId, ChatKind kind, qint64 chatId, bool ticked)
{
    // The local ticks change only while this folder's setup is open; the request below is sent
    // either way.
    if (m_setup && m_setup->folderId == folderId) {
        setTicked(kind == ChatKind::user ? m_setup->userIds : m_setup->groupIds, chatId, ticked);
        Q_EMIT setupChanged();
    }
    // User 7 in folder 3 becomes "3/user/7". The kind keeps it apart from group 7, and the folder
    // keeps the queues of two folders independent.
    const QString key = QStringLiteral("%1/%2/%3")
                            .arg(folderId)
                            .arg(kind == ChatKind::user ? QStringLiteral("user") : QStringLiteral("group"))
                            .arg(chatId);
    // Recorded before the check for a running request, because the running loop learns of the
    // change only from this entry.
    m_sync->wanted.insert(key, ticked);
    if (m_sync->running.contains(key))
        return;
    // The loop gets copies of all it needs besides the context, which must outlive it; the view
    // pointer may be used only while the guard is alive.
    detach(syncItem(m_context, m_sync, key, folderId, itemBody(kind, chatId), m_lifetime.guard(), this),
        QStringLiteral("ChatFoldersScreen: folder item"));
}

// Sends one chat's membership until the last value sent equals the wanted one. If a tick's POST is
// running and the user unticks, the loop sees true against false and sends a DELETE next. If the
// user unticks and ticks again during the POST, the values match and no second request follows. A
// failed request is not retried unless the wish has changed meanwhile.
QCoro::Task<void> ChatFoldersScreenView::syncItem(AppContext &context, std::shared_ptr<ItemSync> sync,
    QString key, qint64 folderId, QJsonObject body, LifeGuard guard, ChatFoldersScreenView *view)
{
    // Marked before the first wait, so a second toggle finds the key and starts no parallel loop.
    sync->running.insert(key);
    for (;;) {
        const bool ticked = sync->wanted.value(key);
        try {
            if (ticked)
                co_await context.api().post(folderItemsPath(folderId), body);
            else
                co_await context.api().del(folderItemsPath(folderId), body);
        } catch (const std::exception &e) {
            qCWarning(lcHome).noquote() << "ChatFoldersScreen: folder item failed:" << e.what();
            // The tick stays as the user set it; the next load shows the
            // server's side.
            if (guard.alive())
                Q_EMIT view->snackRequested(QStringLiteral("Ошибка синхронизации"), true);
        }
        // The newest wish was sent: done. Otherwise the user changed the
        // tick while this request ran, and that change goes next.
        if (sync->wanted.value(key) == ticked)
            break;
    }
    // No wait lies between the last comparison and these removals, so a toggle handled on the same
    // thread cannot slip in and be lost.
    sync->running.remove(key);
    sync->wanted.remove(key);
}
