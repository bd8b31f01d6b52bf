/*
 * Turns the view's flat list of hits into rows with section titles between them. A row stores only
 * a position in combined(), and data() and the lookups read the hit itself from the view. The rows
 * therefore have to be rebuilt whenever that list changes, which is why the view emits
 * resultsChanged right after rebuilding it.
 */
#include "home/global_search_results_model.h"

#include "home/global_search_screen_view.h"

GlobalSearchResultsModel::GlobalSearchResultsModel(GlobalSearchScreenView &view, QObject *parent)
    : QAbstractListModel(parent)
    , m_view(view)
{
    connect(&view, &GlobalSearchScreenView::resultsChanged, this, &GlobalSearchResultsModel::rebuild);
    rebuild();
}

int GlobalSearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GlobalSearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (r.kind) {
    case Kind::contactsTitle:
        return QStringLiteral("ЧАТЫ И КОНТАКТЫ");
    case Kind::globalTitle:
        return QStringLiteral("ГЛОБАЛЬНЫЙ ПОИСК");
    case Kind::hit:
        return GlobalSearchScreenView::displayName(m_view.combined().at(r.hit).item);
    }
    return {};
}

int GlobalSearchResultsModel::hitAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).hit : -1;
}

int GlobalSearchResultsModel::rowOfHit(int hit) const
{
    if (hit < 0 || hit >= m_view.combined().size())
        return -1;
    // One title before the contact hits; a second before the global ones.
    const bool contact = m_view.combined().at(hit).contact;
    const bool hasContacts = !m_view.combined().isEmpty() && m_view.combined().first().contact;
    // With 2 contacts and 3 global hits, hit 3 is in row 3 + 1 + 1 = 5, after both titles; with
    // global hits alone, hit 0 is in row 1.
    return hit + 1 + (!contact && hasContacts ? 1 : 0);
}

QJsonObject GlobalSearchResultsModel::item(int row) const
{
    const int hit = hitAt(row);
    return hit < 0 ? QJsonObject() : m_view.combined().at(hit).item;
}

bool GlobalSearchResultsModel::isContact(int row) const
{
    const int hit = hitAt(row);
    return hit >= 0 && m_view.combined().at(hit).contact;
}

void GlobalSearchResultsModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    const auto &hits = m_view.combined();
    for (int i = 0; i < hits.size(); ++i) {
        if (i == 0 && hits.at(i).contact)
            m_rows.append(Row { Kind::contactsTitle, -1 });
        // The global title goes before the first global hit: either the list starts with it or the
        // hit before it is a contact. This relies on contacts coming first in the list.
        if (!hits.at(i).contact && (i == 0 || hits.at(i - 1).contact))
            m_rows.append(Row { Kind::globalTitle, -1 });
        m_rows.append(Row { Kind::hit, i });
    }
    endResetModel();
}
