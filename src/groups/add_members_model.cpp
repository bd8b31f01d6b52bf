/*
 * Filters a user array against a member array once, at construction, into rows that stay fixed;
 * after that only the list of ticked ids changes. A tick made in a view enters through setData,
 * passes to setPicked, and comes back out as dataChanged for the row and pickedChanged for whoever
 * reads the ids. Ticks are held by id rather than by row, so data looks the id up when asked for a
 * check state.
 */
#include "groups/add_members_model.h"

#include "core/net/json_util.h"

#include <QJsonObject>
#include <QSet>

AddMembersModel::AddMembersModel(const QJsonArray &users, const QJsonArray &members, QObject *parent)
    : QAbstractListModel(parent)
    , m_noUsers(users.isEmpty())
{
    QSet<qint64> memberIds;
    memberIds.reserve(members.size());
    // A member whose id does not read as an integer is passed over and so excludes nobody.
    for (const QJsonValue &member : members) {
        if (const std::optional<qint64> id = json::toInt(member.toObject().value(QLatin1String("id"))))
            memberIds.insert(*id);
    }
    m_rows.reserve(users.size());
    for (const QJsonValue &value : users) {
        const QJsonObject user = value.toObject();
        const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id")));
        // A user without an id could not be sent.
        if (!id || memberIds.contains(*id))
            continue;
        // A username that is not a string leaves the name empty; the user is still offered.
        const QJsonValue name = user.value(QLatin1String("username"));
        m_rows.append({ *id, name.isString() ? name.toString() : QString() });
    }
}

void AddMembersModel::setPicked(int row, bool picked)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const qint64 id = m_rows.at(row).id;
    // Besides saving signals, this keeps an id from being appended twice.
    if (picked == m_picked.contains(id))
        return;
    const QModelIndex at = index(row);
    if (picked)
        m_picked.append(id);
    else
        m_picked.removeAll(id);
    // Sent after m_picked has changed, so a slot that reads the model back sees the new tick.
    Q_EMIT dataChanged(at, at, { Qt::CheckStateRole });
    Q_EMIT pickedChanged();
}

int AddMembersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AddMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case Qt::CheckStateRole:
        return m_picked.contains(row.id) ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

bool AddMembersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    // Qt::PartiallyChecked counts as unticked.
    setPicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags AddMembersModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}
