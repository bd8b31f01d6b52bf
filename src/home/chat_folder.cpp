/*
 * Reads chat folders straight from their JSON: picks the icon glyph for a folder, adds up the
 * unread messages of its chats and builds its request paths. The unread sum takes each folder
 * item, finds the user or group it names in the given lists and adds that entry's count. Numbers
 * in items and counts may be text, while the ids of the lists must be JSON numbers. Nothing here
 * keeps state beyond the constant icon table.
 */
#include "home/chat_folder.h"

#include <optional>

namespace {

// A decimal integer read from the value's text: folder items and unread
// counts come from servers that send numbers as numbers or as text.
std::optional<qint64> integerFromText(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'f', 0);
    else
        return std::nullopt;
    // Formatting with no decimals rounds, so 2.7 has become "3" by now; comparing with the
    // truncated value (2.7 against 2) rejects such fractions.
    if (value.isDouble() && value.toDouble() != double(qint64(value.toDouble())))
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are accepted, so " 42 " reads as 42, while an empty text or "4x" fails
    // and gives no value.
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// The first entry whose "id" is the number `id` (an id sent as text is no match).
std::optional<QJsonObject> entryWithId(const QJsonArray &entries, qint64 id)
{
    for (const QJsonValue &entry : entries) {
        const QJsonValue entryId = entry.toObject().value(QLatin1String("id"));
        if (entryId.isDouble() && entryId.toDouble() == double(id))
            return entry.toObject();
    }
    return std::nullopt;
}

} // namespace

const std::array<FolderIconOption, 12> &folderIconOptions()
{
    // The glyphs of the icon font the client bundles, one per named icon.
    static const std::array<FolderIconOption, 12> options { {
        { QLatin1StringView("folder"), 0xe2c7, u"Папка" },
        { QLatin1StringView("work"), 0xe8f9, u"Работа" },
        { QLatin1StringView("people"), 0xe7fb, u"Личное" },
        { QLatin1StringView("star"), 0xe838, u"Важное" },
        { QLatin1StringView("chat"), 0xe0b7, u"Чаты" },
        { QLatin1StringView("school"), 0xe80c, u"Учеба" },
        { QLatin1StringView("heart"), 0xe87d, u"Любимые" },
        { QLatin1StringView("bookmark"), 0xe866, u"Заметки" },
        { QLatin1StringView("lock"), 0xe897, u"Секреты" },
        { QLatin1StringView("home"), 0xe88a, u"Дом" },
        { QLatin1StringView("music"), 0xe405, u"Музыка" },
        { QLatin1StringView("game"), 0xea28, u"Игры" },
    } };
    return options;
}

char16_t folderIconFor(const QJsonValue &iconKey)
{
    // A key that is not a string becomes an empty one, which matches no option and so ends at the
    // fallback below.
    const QString key = iconKey.isString() ? iconKey.toString() : QString();
    for (const FolderIconOption &option : folderIconOptions()) {
        if (option.key == key)
            return option.icon;
    }
    // The fallback is taken by position, so reordering the table also changes the icon of unknown
    // keys.
    return folderIconOptions().front().icon;
}

qint64 folderUnreadSum(const QJsonObject &folder, const QJsonArray &users, const QJsonArray &groups)
{
    qint64 total = 0;
    for (const QJsonValue &value : folder.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const std::optional<qint64> target = integerFromText(item.value(QLatin1String("target_id")));
        const std::optional<qint64> group = integerFromText(item.value(QLatin1String("group_id")));
        // Zero means that the item names no chat of that kind: {"target_id": 5, "group_id": 0}
        // looks up user 5, {"target_id": 0, "group_id": 9} group 9. When both are set the user
        // wins, and when neither is, the item adds nothing.
        if (target && *target != 0) {
            const std::optional<QJsonObject> user = entryWithId(users, *target);
            if (!user)
                continue;
            // The older key is decided by presence, not by value: an "unread_count" of null counts
            // 0 and does not fall back to "is_unread".
            const QJsonValue count = user->contains(QLatin1String("unread_count"))
                ? user->value(QLatin1String("unread_count"))
                : user->value(QLatin1String("is_unread"));
            total += integerFromText(count).value_or(0);
        } else if (group && *group != 0) {
            const std::optional<QJsonObject> entry = entryWithId(groups, *group);
            if (!entry)
                continue;
            total += integerFromText(entry->value(QLatin1String("unread_count"))).value_or(0);
        }
    }
    return total;
}

QString folderPath(qint64 folderId)
{
    return QStringLiteral("/folders/") + QString::number(folderId);
}

QString folderItemsPath(qint64 folderId)
{
    return folderPath(folderId) + QStringLiteral("/items");
}
