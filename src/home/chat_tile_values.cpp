/*
 * Turns the JSON entry of a one-to-one chat or a group into the plain values of its tile, such as
 * name, avatar kind, unread count and preview line. Both builders share the helpers for ids,
 * initials and sealed messages, and differ in how they name the sender and fill an empty preview.
 * A draft in the marks takes precedence over the last message. The functions keep no state, so
 * equal arguments give equal values.
 */
#include "home/chat_tile_values.h"

#include "core/net/json_util.h"
#include "security/envelope_prefixes.h"

namespace tile {
namespace {

const QLatin1String kNewsAccount("velmora_news");
const QString kPlaceholderLock = QStringLiteral("🔒 ");

// Spaces around the name and its case are ignored, but the rest must match exactly; a longer name
// that merely contains the account's name does not count.
bool isNewsName(const QString &text)
{
    return text.trimmed().toLower() == kNewsAccount;
}

// A count as the rows read it: the text read as a decimal integer, 0 when
// it is not one (so a JSON true counts 0).
qint64 countOf(const QJsonValue &value)
{
    bool ok = false;
    const qint64 count = json::toText(value, QStringLiteral("0")).toLongLong(&ok);
    return ok ? count : 0;
}

} // namespace

// A missing or unreadable id becomes 0.
qint64 entryId(const QJsonObject &entry)
{
    return json::toInt(entry.value(QLatin1String("id"))).value_or(0);
}

QString shownMessage(const QString &lastMessage)
{
    return isSealedEnvelope(lastMessage) ? QString::fromUtf16(kSealedPlaceholder) : lastMessage;
}

// Matches the whole shape, lock, space and bracketed text, so a message that just begins with a
// lock is not taken for a placeholder.
bool isLockedPlaceholder(const QString &text)
{
    return text.startsWith(kPlaceholderLock + QLatin1Char('[')) && text.endsWith(QLatin1Char(']'));
}

QString initialOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A character outside the basic plane is two code units.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // For a name that starts with an emoji, one code unit would leave half a surrogate pair, so
    // two are taken.
    return trimmed.left(length).toUpper();
}

DirectTileValues directValues(
    const QJsonObject &entry, qint64 myId, const QString &favoriteName, const TileMarks &marks)
{
    DirectTileValues v;
    v.id = entryId(entry);
    // The chat with oneself holds the saved messages; several choices below depend on this flag.
    v.savedMessages = v.id == myId;
    v.avatarUrl = json::toText(entry.value(QLatin1String("avatar_url")));
    const QString message = json::toText(entry.value(QLatin1String("last_message")));
    // Presence decides: "is_unread" is read only when the entry has no "unread_count" key at all.
    const QJsonValue unread = entry.contains(QLatin1String("unread_count"))
        ? entry.value(QLatin1String("unread_count"))
        : entry.value(QLatin1String("is_unread"));
    v.unreadCount = countOf(unread);
    const QString username = json::toText(entry.value(QLatin1String("username")));
    v.name = v.savedMessages ? favoriteName : username;
    // Tests the username, not v.name, which may have been replaced by the favourite name.
    v.newsAccount = isNewsName(username) || isNewsName(json::toText(entry.value(QLatin1String("handle"))));
    v.letter = initialOf(v.name);
    if (v.letter.isEmpty())
        v.letter = QStringLiteral("?");
    // The order matters: saved messages and news keep their own avatar even when the entry has a
    // picture address.
    if (v.savedMessages)
        v.avatar = TileAvatar::SavedMessages;
    else if (v.newsAccount)
        v.avatar = TileAvatar::News;
    else if (v.avatarUrl.isEmpty())
        v.avatar = TileAvatar::Letter;
    else
        v.avatar = TileAvatar::Image;
    v.online = !v.savedMessages && json::isTrue(entry.value(QLatin1String("is_online")));
    v.bot = json::isTrueOrOne(entry.value(QLatin1String("is_bot")));
    // The key only has to be present; its value is not looked at.
    v.lock = !v.savedMessages && v.id != kSystemAccountId && entry.contains(QLatin1String("public_key"));
    v.marks = marks;
    // A draft replaces the preview as it is, without the placeholder and emptiness handling of the
    // other branch, and leaves the emphasis at its default.
    if (marks.draft) {
        v.preview = *marks.draft;
    } else {
        v.preview = shownMessage(message);
        // The lock flag already marks the chat, so "🔒 [text]" is cut to "[text]". The prefix is
        // three code units long, as the emoji takes two.
        if (v.lock && isLockedPlaceholder(v.preview))
            v.preview.remove(0, kPlaceholderLock.size());
        // Checked after the steps above, so the substitute text depends on what would really be
        // shown.
        if (v.preview.isEmpty())
            v.preview = QString::fromUtf16(v.savedMessages ? kSavedMessagesEmpty : kNoMessages);
        v.previewEmphasized = v.unreadCount >= 1;
    }
    return v;
}

GroupTileValues groupValues(const QJsonObject &entry, const QString &groupChatText, const TileMarks &marks)
{
    GroupTileValues v;
    v.id = entryId(entry);
    v.avatarUrl = json::toText(entry.value(QLatin1String("avatar_url")));
    v.name = json::toText(entry.value(QLatin1String("name")));
    v.channel = json::isTrueOrOne(entry.value(QLatin1String("is_channel")));
    v.unreadCount = json::toInt(entry.value(QLatin1String("unread_count"))).value_or(0);
    v.newsAccount
        = isNewsName(v.name) || isNewsName(json::toText(entry.value(QLatin1String("group_handle"))));
    v.letter = initialOf(v.name);
    if (v.newsAccount)
        v.avatar = TileAvatar::News;
    else if (v.avatarUrl.isEmpty())
        v.avatar = TileAvatar::Letter;
    else
        v.avatar = TileAvatar::Image;
    v.role = json::toText(entry.value(QLatin1String("role")), QStringLiteral("member"));
    v.marks = marks;
    const QString message = shownMessage(json::toText(entry.value(QLatin1String("last_message"))));
    // Returns before the emphasis is set, so a draft is not emphasised by unread messages.
    if (marks.draft) {
        v.preview = *marks.draft;
        return v;
    }
    // In a group, "hello" from Ann reads "Ann: hello"; a channel shows the bare message. The
    // sender is added only to a message that is not empty, so an empty chat never shows a lone
    // "Ann: ".
    if (!message.isEmpty()) {
        v.preview = v.channel
            ? message
            : json::toText(entry.value(QLatin1String("last_sender_name"))) + QStringLiteral(": ") + message;
    } else {
        v.preview = v.channel ? QString::fromUtf16(kChannelEmpty) : groupChatText;
    }
    v.previewEmphasized = v.unreadCount >= 1;
    return v;
}

} // namespace tile
