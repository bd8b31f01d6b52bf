/*
 * Carries a list of chat ids from one state to the next with as few row signals as it can. diff()
 * works out the steps without touching the model; applyIds() then plays them in a fixed order:
 * removals, insertions, changes. At each step m_ids and the subclass's stored rows are altered
 * together, between the begin and end calls, so attached views never see the two disagree.
 */
#include "home/tile_list_model.h"

#include <QHash>

#include <algorithm>

TileListModel::TileListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int TileListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int TileListModel::rowOfId(qint64 id) const
{
    return int(m_ids.indexOf(id));
}

void TileListModel::setSelectedId(std::optional<qint64> id)
{
    if (id == m_selectedId)
        return;
    // Stored before the hook runs, because the subclass reads selectedId() while it makes its rows
    // again.
    m_selectedId = id;
    selectionChanged();
}

TileListModel::Diff TileListModel::diff(const QList<qint64> &before, const QList<qint64> &after)
{
    Diff d;
    QHash<qint64, int> oldPos;
    oldPos.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        oldPos.insert(before.at(i), i);
    QHash<qint64, int> newPos;
    newPos.reserve(after.size());
    for (int i = 0; i < after.size(); ++i)
        newPos.insert(after.at(i), i);
    // A repeated id collapses in the hash: [5, 5] gives one key for two rows, so positions would
    // be ambiguous.
    if (oldPos.size() != before.size() || newPos.size() != after.size()) {
        d.reset = true;
        return d;
    }

    // The longest run of surviving rows already in the new order (patience
    // sorting over their old positions, in the new list's order).
    QList<int> order; // new indexes of surviving rows
    QList<int> olds;
    for (int j = 0; j < after.size(); ++j) {
        const auto it = oldPos.constFind(after.at(j));
        if (it != oldPos.constEnd()) {
            order.append(j);
            olds.append(*it);
        }
    }
    QList<int> tails; // index into `olds` of the smallest tail of each run length
    QList<int> previous(olds.size(), -1);
    for (int k = 0; k < olds.size(); ++k) {
        // Example: before [1, 2, 3, 4], after [4, 1, 2, 3] gives olds [3, 0, 1, 2]. The 0 replaces
        // the 3 as the best tail of length one, then 1 and 2 extend it. Rows 1, 2, 3 stay; only 4
        // is removed and inserted again.
        const auto pos = std::lower_bound(
            tails.begin(), tails.end(), olds.at(k), [&](int t, int value) { return olds.at(t) < value; });
        if (pos != tails.begin())
            previous[k] = *(pos - 1);
        if (pos == tails.end())
            tails.append(k);
        else
            *pos = k;
    }
    QList<bool> keptNew(after.size(), false);
    QList<bool> keptOld(before.size(), false);
    for (int k = tails.isEmpty() ? -1 : tails.last(); k >= 0; k = previous.at(k)) {
        keptNew[order.at(k)] = true;
        keptOld[olds.at(k)] = true;
        d.kept.prepend(order.at(k));
    }
    // With four rows on the shorter side, two kept rows pass and one resets. If either list is
    // empty the test is 0 < 0, so filling or emptying the list goes by inserts or removals.
    if (d.kept.size() * 2 < std::min(before.size(), after.size())) {
        d = Diff();
        d.reset = true;
        return d;
    }

    // Working upwards leaves the indexes of runs still to be removed unchanged.
    for (int i = int(before.size()) - 1; i >= 0; --i) {
        if (keptOld.at(i))
            continue;
        int first = i;
        while (first > 0 && !keptOld.at(first - 1))
            --first;
        d.removals.append({ first, i - first + 1 });
        i = first;
    }
    for (int j = 0; j < after.size(); ++j) {
        if (keptNew.at(j))
            continue;
        int last = j;
        while (last + 1 < after.size() && !keptNew.at(last + 1))
            ++last;
        d.insertions.append({ j, last - j + 1 });
        j = last;
    }
    return d;
}

void TileListModel::applyIds(const QList<qint64> &nextIds)
{
    const Diff d = diff(m_ids, nextIds);
    if (d.reset) {
        ++m_resets;
        beginResetModel();
        m_ids = nextIds;
        resetStored();
        endResetModel();
        Q_EMIT updated();
        return;
    }
    for (const auto &[first, count] : d.removals) {
        beginRemoveRows({}, first, first + count - 1);
        m_ids.remove(first, count);
        removeStored(first, count);
        endRemoveRows();
    }
    for (const auto &[first, count] : d.insertions) {
        beginInsertRows({}, first, first + count - 1);
        // Everything above `first` is already in its final place, so an index in `nextIds` is also
        // the row to insert at.
        m_ids = m_ids.first(first) + nextIds.mid(first, count) + m_ids.sliced(first);
        insertStored(first, first, count);
        endInsertRows();
    }
    // Neighbouring changed rows go out as one range.
    int changedFirst = -1;
    int changedLast = -1;
    const auto flush = [&] {
        if (changedFirst >= 0)
            Q_EMIT dataChanged(index(changedFirst), index(changedLast));
        changedFirst = -1;
    };
    // Kept indexes refer to the new list, so they match the stored rows only once all removals and
    // insertions are done.
    for (const int row : d.kept) {
        if (!updateStored(row))
            continue;
        if (changedFirst >= 0 && row != changedLast + 1)
            flush();
        if (changedFirst < 0)
            changedFirst = row;
        changedLast = row;
    }
    flush();
    Q_EMIT updated();
}
