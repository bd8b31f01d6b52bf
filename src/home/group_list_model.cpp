/*
 * Turns the view state's visible groups into tile rows. Each changed signal leads to refresh(),
 * which compares inputs() with the last set and, only when they differ, walks pageEntries(),
 * builds a row through valuesFor() and passes the ids on to be diffed.
 */
#include "home/group_list_model.h"

#include "home/users_list_screen_view.h"

GroupListModel::GroupListModel(UsersListScreenView &view, QString groupChatText, QObject *parent)
    : TileRowsModel(view, QStringLiteral("Группа "), parent)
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
    // This text is not among inputs(), so a plain refresh() would see no difference and keep the
    // old previews.
    remake();
}

QJsonArray GroupListModel::pageEntries() const
{
    // Groups are never sorted: the server's order.
    return m_view->visibleGroups();
}

TileInputs GroupListModel::inputs() const
{
    // The pinned list stays empty because pins do not affect this page's order.
    return TileInputs { m_view->groups(), m_view->folders(), m_view->selectedFolderId(), {},
        m_view->mutedChats(), m_view->drafts() };
}

GroupTileValues GroupListModel::valuesFor(const QJsonObject &entry) const
{
    const qint64 id = tile::entryId(entry);
    TileMarks marks;
    marks.muted = m_view->mutedChats().contains(QStringLiteral("group_") + QString::number(id));
    marks.selected = selectedId() == id;
    marks.draft = m_view->draftPreview(0, id);
    return tile::groupValues(entry, m_groupChatText, marks);
}
