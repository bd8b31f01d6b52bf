#pragma once

#include "home/chat_tile_values.h"
#include "home/tile_list_model.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QStringList>

class UsersListScreenView;

// The rows of the groups page: the visible groups and channels in the
// server's order, each with the values its tile shows. It follows the view
// state's changes by itself.
//
// Roles: Qt::DisplayRole the name, Qt::AccessibleTextRole "Группа " and the
// name, EntryRole the entry, IdRole the id, ValuesRole the tile values.
class GroupListModel : public TileListModel
{
    Q_OBJECT
public:
    // `groupChatText` is the localised "group_chat": a quiet group's preview.
    GroupListModel(UsersListScreenView &view, QString groupChatText, QObject *parent = nullptr);
    ~GroupListModel() override;

    void setGroupChatText(const QString &groupChatText);
    // Reads the view state again; called on each of its changes.
    void refresh();

    QVariant data(const QModelIndex &index, int role) const override;
    const GroupTileValues &values(int row) const { return m_rows.at(row).values; }
    const QJsonObject &entry(int row) const { return m_rows.at(row).entry; }

private:
    struct Row
    {
        QJsonObject entry;
        GroupTileValues values;
    };
    void removeStored(int first, int count) override;
    void insertStored(int row, int nextFirst, int count) override;
    void resetStored() override;
    bool updateStored(int row) override;
    void selectionChanged() override;
    Row rowFor(const QJsonObject &entry) const;

    // What the rows were last made from: the view state says "changed" for
    // a load starting and twice as one ends, and one pass is enough.
    struct Inputs
    {
        QJsonArray entries;
        QJsonArray folders;
        std::optional<qint64> folderId;
        QStringList pinned;
        QStringList muted;
        QHash<QString, QString> drafts;
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };
    Inputs inputs() const;

    QPointer<UsersListScreenView> m_view;
    std::optional<Inputs> m_inputs;
    QString m_groupChatText;
    QList<Row> m_rows;
    QList<Row> m_next;
};
