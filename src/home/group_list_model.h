#pragma once

#include "home/chat_tile_values.h"
#include "home/tile_rows_model.h"

// The rows of the groups page: the visible groups and channels in the
// server's order; accessible texts "Группа " and the name.
class GroupListModel : public TileRowsModel<GroupTileValues>
{
public:
    // `groupChatText` is the localised "group_chat": a quiet group's preview.
    GroupListModel(UsersListScreenView &view, QString groupChatText, QObject *parent = nullptr);
    ~GroupListModel() override;

    void setGroupChatText(const QString &groupChatText);

private:
    QJsonArray pageEntries() const override;
    TileInputs inputs() const override;
    GroupTileValues valuesFor(const QJsonObject &entry) const override;

    QString m_groupChatText;
};
