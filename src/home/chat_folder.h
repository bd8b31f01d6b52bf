#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>

// Chat folders are kept as the JSON maps the server sends ("id", "name",
// "icon", "items" of {"target_id", "group_id"}); these are the rules every
// reader of them shares.

// One choice of folder icon. `icon` is the glyph in the client's icon font
// (Material Icons); `label` belongs to the record and is not displayed.
struct FolderIconOption
{
    QLatin1StringView key;
    char16_t icon;
    const char16_t *label;
};

// The twelve icons, in the order the folder editor offers them; the first
// ("folder") stands for any unknown or missing key.
const std::array<FolderIconOption, 12> &folderIconOptions();
// The icon of a folder's "icon" value.
char16_t folderIconFor(const QJsonValue &iconKey);

// The unread messages of the folder's chats, read from the home's lists.
qint64 folderUnreadSum(const QJsonObject &folder, const QJsonArray &users, const QJsonArray &groups);

// "/folders/<id>" and "/folders/<id>/items".
QString folderPath(qint64 folderId);
QString folderItemsPath(qint64 folderId);
