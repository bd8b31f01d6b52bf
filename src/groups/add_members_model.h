#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>

// The users the add-members dialog offers, with their ticks: every user of
// the list whose "id" no member shares (matched by value), in the list's
// order. The ticked ids are kept in the order they were ticked.
//
// Members are looked up in a hash, so a list of thousands of users against a
// group of thousands of members is built in one pass over each.
class AddMembersModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    AddMembersModel(const QJsonArray &users, const QJsonArray &members, QObject *parent = nullptr);

    // The user list was empty (not merely all members).
    bool noUsers() const { return m_noUsers; }
    const QList<qint64> &pickedIds() const { return m_picked; }
    // Ticks or unticks the user of `row`.
    void setPicked(int row, bool picked);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void pickedChanged();

private:
    struct Row
    {
        qint64 id;
        QString name;
    };
    QList<Row> m_rows;
    QList<qint64> m_picked;
    bool m_noUsers = false;
};
