#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// What the rows of the home's two pages show, worked out from the entries of
// GET "/users" and GET "/groups/my" as the home keeps them. The painting
// delegates (home/ui) draw exactly these values and read nothing else, so
// every rule of what a row shows is here and can be checked without a
// window.

// How a row's avatar is drawn, by the first rule that applies.
enum class TileAvatar {
    SavedMessages, // the theme's gradient with the bookmark icon
    News, // the name's gradient with the news icon
    Letter, // the name's gradient with `letter`, or a group's fallback icon when `letter` is empty
    Image, // the network picture of `avatarUrl`; the letter avatar until it loads or when it fails
};

// What the page knows about a row beside its entry: the local lists and the
// desktop selection.
struct TileMarks
{
    bool pinned = false;
    bool muted = false;
    bool selected = false;
    // The local draft; never empty when set.
    std::optional<QString> draft;

    friend bool operator==(const TileMarks &, const TileMarks &) = default;
};

// The values of a one-to-one row (the saved-messages entry included).
struct DirectTileValues
{
    qint64 id = 0;
    bool savedMessages = false;
    QString name;
    // As the entry holds it; the painter normalises it for the image cache.
    QString avatarUrl;
    TileAvatar avatar = TileAvatar::Letter;
    // The letter avatar's text: "?" for a blank name.
    QString letter;
    bool newsAccount = false;
    // 0 and below show no badge.
    qint64 unreadCount = 0;
    bool online = false;
    bool bot = false;
    bool lock = false;
    TileMarks marks;
    // After "Черновик: " when there is a draft; else the last message (an
    // end-to-end envelope replaced by its placeholder) or the empty text.
    // Beside the row's lock a placeholder drops its own, so that the row
    // shows one lock.
    QString preview;
    // The preview in the emphasised style: unread messages and no draft.
    bool previewEmphasized = false;

    bool hasDraft() const { return marks.draft.has_value(); }
    friend bool operator==(const DirectTileValues &, const DirectTileValues &) = default;
};

// The values of a group or channel row.
struct GroupTileValues
{
    qint64 id = 0;
    QString name;
    QString avatarUrl;
    // Never SavedMessages; Letter with an empty `letter` is the fallback icon.
    TileAvatar avatar = TileAvatar::Letter;
    QString letter;
    bool channel = false;
    bool newsAccount = false;
    qint64 unreadCount = 0;
    // "role" as text, "member" when absent (the conversation opens with it).
    QString role;
    TileMarks marks;
    QString preview;
    bool previewEmphasized = false;

    bool hasDraft() const { return marks.draft.has_value(); }
    friend bool operator==(const GroupTileValues &, const GroupTileValues &) = default;
};

Q_DECLARE_METATYPE(DirectTileValues)
Q_DECLARE_METATYPE(GroupTileValues)

namespace tile {

// The fixed texts of the rows (not localised).
inline constexpr char16_t kDraftPrefix[] = u"Черновик: ";
inline constexpr char16_t kSealedPlaceholder[] = u"🔒 [Зашифрованное сообщение]";
inline constexpr char16_t kSavedMessagesEmpty[] = u"Личное защищенное хранилище";
inline constexpr char16_t kNoMessages[] = u"Нет сообщений";
inline constexpr char16_t kChannelEmpty[] = u"Трансляция началась";
inline constexpr char16_t kBotBadge[] = u"BOT";
inline constexpr char16_t kChannelBadge[] = u"КАНАЛ";
// The system account that never shows a lock, whatever its key.
inline constexpr qint64 kSystemAccountId = 777;

// An entry's "id": an integer, or a text holding one; 0 otherwise.
qint64 entryId(const QJsonObject &entry);
// The last message as a row shows it: the server keeps only the sealed text
// of an encrypted chat, so an envelope shows as its placeholder.
QString shownMessage(const QString &lastMessage);
// A placeholder of a message that could not be opened ("🔒 [Зашифрованное
// сообщение]" and its kin), which brings a lock of its own.
bool isLockedPlaceholder(const QString &text);
// The first character of the trimmed name, upper-cased; empty for a blank name.
QString initialOf(const QString &name);

// `favoriteName` names the saved-messages entry (the localised "favorite").
DirectTileValues directValues(
    const QJsonObject &entry, qint64 myId, const QString &favoriteName, const TileMarks &marks);
// `groupChatText` is the localised "group_chat": a group's empty preview.
GroupTileValues groupValues(const QJsonObject &entry, const QString &groupChatText, const TileMarks &marks);

} // namespace tile
