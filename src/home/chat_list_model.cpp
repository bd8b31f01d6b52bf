#include "home/chat_list_model.h"

#include "home/users_list_screen_view.h"

ChatListModel::ChatListModel(UsersListScreenView &view, QString favoriteName, QObject *parent)
    : TileListModel(parent)
    , m_view(&view)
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
    m_favoriteName = favoriteName;
    m_inputs.reset();
    refresh();
}

ChatListModel::Row ChatListModel::rowFor(const QJsonObject &entry) const
{
    const qint64 id = tile::entryId(entry);
    const QString text = QString::number(id);
    TileMarks marks;
    marks.pinned = m_view->pinnedChats().contains(text);
    marks.muted = m_view->mutedChats().contains(QStringLiteral("user_") + text);
    marks.selected = selectedId() == id;
    marks.draft = m_view->draftPreview(id, 0);
    return Row { entry, tile::directValues(entry, m_view->myId(), m_favoriteName, marks) };
}

auto ChatListModel::inputs() const -> Inputs
{
    return Inputs { m_view->users(), m_view->folders(), m_view->selectedFolderId(), m_view->pinnedChats(),
        m_view->mutedChats(), m_view->drafts() };
}

void ChatListModel::refresh()
{
    if (!m_view)
        return;
    Inputs next = inputs();
    if (m_inputs && *m_inputs == next) {
        Q_EMIT updated();
        return;
    }
    m_inputs = std::move(next);
    const QJsonArray entries = m_view->chatEntries(m_favoriteName);
    m_next.clear();
    m_next.reserve(entries.size());
    QList<qint64> ids;
    ids.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        m_next.append(rowFor(entry.toObject()));
        ids.append(m_next.last().values.id);
    }
    applyIds(ids);
    m_next.clear();
}

void ChatListModel::selectionChanged()
{
    m_inputs.reset();
    refresh();
}

void ChatListModel::removeStored(int first, int count)
{
    m_rows.remove(first, count);
}

void ChatListModel::insertStored(int row, int nextFirst, int count)
{
    m_rows = m_rows.first(row) + m_next.mid(nextFirst, count) + m_rows.sliced(row);
}

void ChatListModel::resetStored()
{
    m_rows = m_next;
}

bool ChatListModel::updateStored(int row)
{
    Row &stored = m_rows[row];
    Row &next = m_next[row];
    const bool changed = !(stored.values == next.values);
    // Fields no tile shows (a block flag) still reach the row menu.
    stored = std::move(next);
    return changed;
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.values.name;
    case Qt::AccessibleTextRole:
        return QStringLiteral("Чат с ") + row.values.name;
    case EntryRole:
        return row.entry;
    case IdRole:
        return row.values.id;
    case ValuesRole:
        return QVariant::fromValue(row.values);
    default:
        return {};
    }
}
