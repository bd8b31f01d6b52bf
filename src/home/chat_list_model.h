#pragma once

#include "home/chat_tile_values.h"
#include "home/tile_list_model.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QStringList>

class UsersListScreenView;

// The rows of the chats page: the saved-messages entry, then the visible
// one-to-one chats in the page's order (pinned first), each with the values
// its tile shows. It follows the view state's changes by itself.
//
// Roles: Qt::DisplayRole the name, Qt::AccessibleTextRole "Чат с " and the
// name, EntryRole the entry, IdRole the id, ValuesRole the tile values.
class ChatListModel : public TileListModel
{
    Q_OBJECT
public:
    // `favoriteName` is the localised "favorite" that names the saved messages.
    ChatListModel(UsersListScreenView &view, QString favoriteName, QObject *parent = nullptr);
    ~ChatListModel() override;

    void setFavoriteName(const QString &favoriteName);
    // Reads the view state again; called on each of its changes.
    void refresh();

    QVariant data(const QModelIndex &index, int role) const override;
    const DirectTileValues &values(int row) const { return m_rows.at(row).values; }
    const QJsonObject &entry(int row) const { return m_rows.at(row).entry; }

private:
    struct Row
    {
        QJsonObject entry;
        DirectTileValues values;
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
    QString m_favoriteName;
    QList<Row> m_rows;
    QList<Row> m_next;
};
