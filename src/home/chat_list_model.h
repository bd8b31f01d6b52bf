#pragma once

#include "home/chat_tile_values.h"
#include "home/tile_rows_model.h"

// The rows of the chats page: the saved-messages entry, then the visible
// one-to-one chats in the page's order (pinned first); accessible texts
// "Чат с " and the name.
class ChatListModel : public TileRowsModel<DirectTileValues>
{
public:
    // `favoriteName` is the localised "favorite" that names the saved messages.
    ChatListModel(UsersListScreenView &view, QString favoriteName, QObject *parent = nullptr);
    ~ChatListModel() override;

    void setFavoriteName(const QString &favoriteName);

private:
    QJsonArray pageEntries() const override;
    TileInputs inputs() const override;
    DirectTileValues valuesFor(const QJsonObject &entry) const override;

    QString m_favoriteName;
};
