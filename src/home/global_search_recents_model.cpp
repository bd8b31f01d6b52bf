/*
 * Keeps a copy of the view's category-filtered recents as list rows, taken at construction and
 * again on recentsChanged, so a row number here is the one removeRecent() counts to.
 */
#include "home/global_search_recents_model.h"

#include "home/global_search_screen_view.h"

GlobalSearchRecentsModel::GlobalSearchRecentsModel(GlobalSearchScreenView &view, QObject *parent)
    : QAbstractListModel(parent)
    , m_view(view)
{
    connect(&view, &GlobalSearchScreenView::recentsChanged, this, &GlobalSearchRecentsModel::rebuild);
    // The signal reports later changes only; recents loaded before this model existed are fetched
    // here.
    rebuild();
}

int GlobalSearchRecentsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GlobalSearchRecentsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return GlobalSearchScreenView::displayName(m_rows.at(index.row()));
    return {};
}

QJsonObject GlobalSearchRecentsModel::item(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QJsonObject();
}

void GlobalSearchRecentsModel::rebuild()
{
    beginResetModel();
    m_rows = m_view.visibleRecents();
    endResetModel();
}
