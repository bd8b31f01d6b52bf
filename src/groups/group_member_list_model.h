#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>

// The rows of the group settings page's one scrolling list: a header row
// (the avatar, tabs and cards above the members, or the media tab), then one
// row per member while the members tab is shown, then a footer row (leave or
// delete). Only the member rows are painted from data; the header and footer
// hold the page's widgets, so those two rows are never removed (a view
// deletes the widget of a row that goes).
class GroupMemberListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Kind { header, member, footer };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The member's record as the server sent it.
        MemberRole,
    };

    explicit GroupMemberListModel(QObject *parent = nullptr);

    // The members and the footer show on the members tab only.
    void setMembers(const QJsonArray &members);
    void setMembersShown(bool shown);
    bool membersShown() const { return m_shown; }
    qsizetype memberCount() const { return m_members.size(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    Kind kindAt(int row) const;
    QJsonObject memberAt(int row) const;
    int footerRow() const { return rowCount() - 1; }
    // The member rows, as the view numbers them.
    int firstMemberRow() const { return 1; }

private:
    QJsonArray m_members;
    bool m_shown = true;
};
