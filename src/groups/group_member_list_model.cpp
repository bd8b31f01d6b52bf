/*
 * Keeps the rows of a list that has a fixed header first, a fixed footer last and the members
 * between them. The members and the shown flag change independently, and row signals are emitted
 * only when visible member rows come or go. With 3 members shown there are 5 rows: header 0,
 * members 1 to 3, footer 4; hidden, the footer is row 1.
 */
#include "groups/group_member_list_model.h"

#include "core/net/json_util.h"

GroupMemberListModel::GroupMemberListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void GroupMemberListModel::setMembers(const QJsonArray &members)
{
    if (members == m_members)
        return;
    // While hidden, the rows do not depend on the members, so no signal is due; setMembersShown
    // inserts rows for whatever is stored by then.
    if (!m_shown) {
        m_members = members;
        return;
    }
    // The header stays where it is: its widget must not be re-made.
    if (!m_members.isEmpty()) {
        beginRemoveRows({}, 1, int(m_members.size()));
        m_members = QJsonArray();
        endRemoveRows();
    }
    if (!members.isEmpty()) {
        beginInsertRows({}, 1, int(members.size()));
        m_members = members;
        endInsertRows();
    }
}

void GroupMemberListModel::setMembersShown(bool shown)
{
    if (m_shown == shown)
        return;
    // Without members the list has two rows either way, and an insert of rows 1 to 0 would be an
    // invalid range.
    if (m_members.isEmpty()) {
        m_shown = shown;
        return;
    }
    const int last = int(m_members.size());
    if (shown) {
        beginInsertRows({}, 1, last);
        m_shown = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 1, last);
        m_shown = false;
        endRemoveRows();
    }
}

int GroupMemberListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_shown ? int(m_members.size()) + 2 : 2;
}

GroupMemberListModel::Kind GroupMemberListModel::kindAt(int row) const
{
    if (row <= 0)
        return Kind::header;
    return row == footerRow() ? Kind::footer : Kind::member;
}

QJsonObject GroupMemberListModel::memberAt(int row) const
{
    // Row r shows member r - 1, because the header takes row 0.
    if (kindAt(row) != Kind::member || row - 1 >= m_members.size())
        return {};
    return m_members.at(row - 1).toObject();
}

QVariant GroupMemberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case KindRole:
        return int(kindAt(index.row()));
    case MemberRole:
        return memberAt(index.row());
    case Qt::DisplayRole:
        return json::textOr(memberAt(index.row()), QLatin1StringView("username"));
    default:
        return {};
    }
}
