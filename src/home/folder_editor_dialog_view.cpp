/*
 * Holds what the user types and picks in the folder editor and turns it into server requests.
 * Setters change one field and emit changed(), after which the dialog can read the fields and the
 * filtered chat lists again. createFolder() posts the folder, takes its id from the answer and
 * posts one item per picked chat, working on copies so that it needs nothing of this object
 * between requests. m_lifetime links the two halves: after dispose() or destruction the coroutine
 * touches no member and emits nothing.
 */
#include "home/folder_editor_dialog_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "home/chat_folder.h"
#include "home/home_log.h"

#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace {

// The list doubles as a set: an id is removed if present and appended otherwise, so none appears
// twice. The order of picking is kept and becomes the order of the requests.
void toggle(QList<qint64> &ids, qint64 id)
{
    if (!ids.removeOne(id))
        ids.append(id);
}

// `query` must arrive trimmed and lower-cased, because only the entry's texts are lower-cased
// here. A value that is no object turns into an empty one, reads as id 0 and is left out.
QJsonArray matching(const QJsonArray &entries, const QString &query, std::initializer_list<const char *> keys)
{
    QJsonArray found;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        if (FolderEditorDialogView::entryId(entry) == 0)
            continue;
        bool match = query.isEmpty();
        for (const char *key : keys)
            match = match || json::toText(entry.value(QLatin1String(key))).toLower().contains(query);
        if (match)
            found.append(entry);
    }
    return found;
}

QJsonObject itemBody(qint64 targetId, qint64 groupId)
{
    return QJsonObject { { QStringLiteral("target_id"), targetId }, { QStringLiteral("group_id"), groupId } };
}

} // namespace

FolderEditorDialogView::FolderEditorDialogView(AppContext &context, FolderEditorDialog config, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_config(std::move(config))
{
}

FolderEditorDialogView::~FolderEditorDialogView()
{
    m_lifetime.end();
}

QString FolderEditorDialogView::cutToCharacters(const QString &text, int limit)
{
    // With a limit of 3, "ab👍c" has boundaries at 1, 2 and 4 UTF-16 units; the third ends the
    // count and left(4) keeps the whole emoji. A shorter text runs out of boundaries (-1) and is
    // returned unchanged.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == limit)
            return text.left(graphemes.position());
    }
    return text;
}

qint64 FolderEditorDialogView::entryId(const QJsonObject &entry)
{
    return json::toInt(entry.value(QLatin1String("id"))).value_or(0);
}

void FolderEditorDialogView::setName(const QString &name)
{
    const QString cut = cutToCharacters(name, kNameLimit);
    if (cut == m_name)
        return;
    m_name = cut;
    Q_EMIT changed();
}

void FolderEditorDialogView::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT changed();
}

void FolderEditorDialogView::selectIcon(const QString &key)
{
    detach(hapticTap(), QStringLiteral("FolderEditorDialog: haptic"));
    m_selectedIcon = key;
    Q_EMIT changed();
}

void FolderEditorDialogView::toggleUser(qint64 id)
{
    detach(hapticTap(), QStringLiteral("FolderEditorDialog: haptic"));
    toggle(m_selectedUserIds, id);
    Q_EMIT changed();
}

void FolderEditorDialogView::toggleGroup(qint64 id)
{
    detach(hapticTap(), QStringLiteral("FolderEditorDialog: haptic"));
    toggle(m_selectedGroupIds, id);
    Q_EMIT changed();
}

QJsonArray FolderEditorDialogView::matchingUsers() const
{
    return matching(m_config.users, m_search.trimmed().toLower(), { "username", "handle" });
}

QJsonArray FolderEditorDialogView::matchingGroups() const
{
    return matching(m_config.groups, m_search.trimmed().toLower(), { "name" });
}

QCoro::Task<void> FolderEditorDialogView::createFolder()
{
    const QString name = m_name.trimmed();
    if (name.isEmpty() || m_isCreating)
        co_return;
    // Set before the first signal and the first wait, so a second call made meanwhile returns at
    // the check above.
    m_isCreating = true;
    Q_EMIT changed();
    detach(hapticConfirm(), QStringLiteral("FolderEditorDialog: haptic"));

    // Everything the requests need is copied now: the dialog may close (and
    // take this state with it) while they run.
    const LifeGuard guard = m_lifetime.guard();
    ApiClient &api = m_context.api();
    const QList<qint64> users = m_selectedUserIds;
    const QList<qint64> groups = m_selectedGroupIds;
    const QJsonObject body { { QStringLiteral("name"), name }, { QStringLiteral("icon"), m_selectedIcon } };
    try {
        const QJsonObject answer = (co_await api.post(QStringLiteral("/folders"), body)).toObject();
        const QJsonValue idValue = answer.contains(QLatin1String("id")) ? answer.value(QLatin1String("id"))
                                                                          : answer.value(QLatin1String("folder_id"));
        // A number, or its decimal text; without one no chat can be added,
        // yet the folder is made.
        if (const std::optional<qint64> folderId = json::toInt(idValue)) {
            // Each item is awaited before the next is posted; an exception leaves both loops, so
            // the chats after it are not sent.
            for (const qint64 user : users)
                co_await api.post(folderItemsPath(*folderId), itemBody(user, 0));
            for (const qint64 group : groups)
                co_await api.post(folderItemsPath(*folderId), itemBody(0, group));
        }
    } catch (const std::exception &e) {
        qCWarning(lcHome).noquote() << "FolderEditorDialog: Ошибка создания папки:" << e.what();
        // Checked before m_isCreating is touched, since the object may be gone by now.
        if (!guard.alive())
            co_return;
        m_isCreating = false;
        Q_EMIT changed();
        detach(hapticAlert(), QStringLiteral("FolderEditorDialog: haptic"));
        Q_EMIT failed(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!guard.alive())
        co_return;
    // m_isCreating stays true on success, so canCreate() remains false and this view makes no
    // second folder.
    Q_EMIT created(name);
}

void FolderEditorDialogView::dispose()
{
    m_lifetime.end();
}
