#include "home/group_list_model.h"

#include "home/users_list_screen_view.h"

GroupListModel::GroupListModel(UsersListScreenView &view, QString groupChatText, QObject *parent)
    : TileListModel(parent)
    , m_view(&view)
    , m_groupChatText(std::move(groupChatText))
{
    connect(&view, &UsersListScreenView::changed, this, &GroupListModel::refresh);
    refresh();
}

GroupListModel::~GroupListModel() = default;

void GroupListModel::setGroupChatText(const QString &groupChatText)
{
    if (groupChatText == m_groupChatText)
        return;
    m_groupChatText = groupChatText;
    m_inputs.reset();
    refresh();
}

GroupListModel::Row GroupListModel::rowFor(const QJsonObject &entry) const
{
    const qint64 id = tile::entryId(entry);
    TileMarks marks;
    marks.muted = m_view->mutedChats().contains(QStringLiteral("group_") + QString::number(id));
    marks.selected = selectedId() == id;
    marks.draft = m_view->draftPreview(0, id);
    return Row { entry, tile::groupValues(entry, m_groupChatText, marks) };
}

auto GroupListModel::inputs() const -> Inputs
{
    return Inputs { m_view->groups(), m_view->folders(), m_view->selectedFolderId(), {}, m_view->mutedChats(),
        m_view->drafts() };
}

void GroupListModel::refresh()
{
    if (!m_view)
        return;
    Inputs next = inputs();
    if (m_inputs && *m_inputs == next) {
        Q_EMIT updated();
        return;
    }
    m_inputs = std::move(next);
    // Groups are never sorted: the server's order.
    const QJsonArray entries = m_view->visibleGroups();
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

void GroupListModel::selectionChanged()
{
    m_inputs.reset();
    refresh();
}

void GroupListModel::removeStored(int first, int count)
{
    m_rows.remove(first, count);
}

void GroupListModel::insertStored(int row, int nextFirst, int count)
{
    m_rows = m_rows.first(row) + m_next.mid(nextFirst, count) + m_rows.sliced(row);
}

void GroupListModel::resetStored()
{
    m_rows = m_next;
}

bool GroupListModel::updateStored(int row)
{
    Row &stored = m_rows[row];
    Row &next = m_next[row];
    const bool changed = !(stored.values == next.values);
    // Fields no tile shows (a block flag) still reach the row menu.
    stored = std::move(next);
    return changed;
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.values.name;
    case Qt::AccessibleTextRole:
        return QStringLiteral("Группа ") + row.values.name;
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
