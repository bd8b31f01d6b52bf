/*
 * Supplies the chat rows from the users list view: the entries, the inputs they depend on and the
 * values of a single tile. The view's change signal leads to a refresh, while a new favourite name
 * leads to a remake.
 */
#include "home/chat_list_model.h"

#include "home/users_list_screen_view.h"

ChatListModel::ChatListModel(UsersListScreenView &view, QString favoriteName, QObject *parent)
    : TileRowsModel(view, QStringLiteral("Чат с "), parent)
    , m_favoriteName(std::move(favoriteName))
{
    connect(&view, &UsersListScreenView::changed, this, &ChatListModel::refresh);
    refresh();
}

ChatListModel::~ChatListModel() = default;

void ChatListModel::setFavoriteName(const QString &favoriteName)
{
    if (favoriteName == m_favoriteName)
        return;
    // The name is not part of inputs(). It is stored first because pageEntries() and valuesFor()
    // read it.
    m_favoriteName = favoriteName;
    remake();
}

QJsonArray ChatListModel::pageEntries() const
{
    return m_view->chatEntries(m_favoriteName);
}

TileInputs ChatListModel::inputs() const
{
    return TileInputs { m_view->users(), m_view->folders(), m_view->selectedFolderId(), m_view->pinnedChats(),
        m_view->mutedChats(), m_view->drafts() };
}

DirectTileValues ChatListModel::valuesFor(const QJsonObject &entry) const
{
    const qint64 id = tile::entryId(entry);
    const QString text = QString::number(id);
    TileMarks marks;
    marks.pinned = m_view->pinnedChats().contains(text);
    // The two lists use different keys: chat 7 is "7" among the pinned chats but "user_7" among
    // the muted ones.
    marks.muted = m_view->mutedChats().contains(QStringLiteral("user_") + text);
    marks.selected = selectedId() == id;
    marks.draft = m_view->draftPreview(id, 0);
    return tile::directValues(entry, m_view->myId(), m_favoriteName, marks);
}
