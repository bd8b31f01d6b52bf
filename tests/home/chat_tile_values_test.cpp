// What the home's rows show, worked out from the server's entries.
#include "home/chat_tile_values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The signed-in user's id. A direct entry with this id is the user's own chat and becomes the
// saved messages row.
constexpr qint64 kMe = 5;
// Handed to the code under test as the name of the saved messages row, which is why that row's
// letter is "И" and not one from the entry.
const QString kFavorite = QStringLiteral("Избранное");
const QString kGroupChat = QStringLiteral("Групповой чат");

// Text that is no valid JSON object gives an empty object, so a slip in a case shows up as wrong
// values, such as an id of 0.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One entry and the values expected from it. The fields are filled by position in the table, so a
// field added or moved here changes the meaning of every row.
struct DirectCase
{
    const char *name;
    const char *entry;
    // Set: the row is pinned and muted and has this draft.
    const char *draft;
    qint64 id;
    qint64 unread;
    TileAvatar avatar;
    QString letter;
    QString shownName;
    QString preview;
    // True with at least one unread message and no draft; a draft takes the emphasis away even at
    // a count of 4.
    bool emphasized;
    bool online;
    bool bot;
    // Depends on the key being present and not on its value: a null public_key still shows the
    // lock. The system account and the user's own row show none even with a key.
    bool lock;
};

TEST(ChatTileValuesTest, DirectRowsReadTheirEntryFieldByField)
{
    // Each entry holds little more than its case needs, so the other expectations check the
    // defaults. Types matter: the count "3" is read as 3, is_unread counts one as the number 1 but
    // nothing as true, is_online has to be true and not 1, while is_bot is accepted as 1. Names
    // are shown as they came, spaces included, and only the letter is taken from the trimmed name.
    const DirectCase cases[] = {
        { "an unread count given as text shows its number", R"({"id":7,"username":"bob","unread_count":"3"})",
            nullptr, 7, 3, TileAvatar::Letter, "B", "bob", "Нет сообщений", true, false, false, false },
        { "a four-digit count is kept whole",
            R"({"id":7,"username":"bob","unread_count":1234,"last_message":"hi"})", nullptr, 7, 1234,
            TileAvatar::Letter, "B", "bob", "hi", true, false, false, false },
        { "is_unread true without a count counts nothing",
            R"({"id":7,"username":"bob","is_unread":true,"last_message":"hi"})", nullptr, 7, 0,
            TileAvatar::Letter, "B", "bob", "hi", false, false, false, false },
        { "is_unread 1 counts one", R"({"id":7,"username":"bob","is_unread":1})", nullptr, 7, 1,
            TileAvatar::Letter, "B", "bob", "Нет сообщений", true, false, false, false },
        { "the id as text, online true, bot 1, a key",
            R"({"id":"8","username":"  zed ","is_online":true,"is_bot":1,"public_key":null,"avatar_url":"http://h/a.png"})",
            nullptr, 8, 0, TileAvatar::Image, "Z", "  zed ", "Нет сообщений", false, true, true, true },
        { "online 1 shows no dot and bot false no badge",
            R"({"id":8,"username":"x","is_online":1,"is_bot":false})", nullptr, 8, 0, TileAvatar::Letter, "X",
            "x", "Нет сообщений", false, false, false, false },
        { "the system account never shows a lock", R"({"id":777,"username":"Velmora","public_key":"k"})",
            nullptr, 777, 0, TileAvatar::Letter, "V", "Velmora", "Нет сообщений", false, false, false,
            false },
        { "an id that is no number counts 0", R"({"id":"abc","username":"q"})", nullptr, 0, 0,
            TileAvatar::Letter, "Q", "q", "Нет сообщений", false, false, false, false },
        { "the news account by its name, whatever its case and spaces",
            R"({"id":9,"username":"  Velmora_NEWS ","avatar_url":"http://h/n.png"})", nullptr, 9, 0,
            TileAvatar::News, "V", "  Velmora_NEWS ", "Нет сообщений", false, false, false, false },
        { "the news account by its handle", R"({"id":9,"username":"News","handle":"velmora_news"})", nullptr,
            9, 0, TileAvatar::News, "N", "News", "Нет сообщений", false, false, false, false },
        { "an empty name shows a question mark", R"({"id":4,"username":"   "})", nullptr, 4, 0,
            TileAvatar::Letter, "?", "   ", "Нет сообщений", false, false, false, false },
        { "an absent name is empty", R"({"id":4})", nullptr, 4, 0, TileAvatar::Letter, "?", "",
            "Нет сообщений", false, false, false, false },
        { "saved messages: the favourite name, no dot, no lock, its own empty text",
            R"({"id":5,"username":"me","is_online":true,"public_key":"k"})", nullptr, kMe, 0,
            TileAvatar::SavedMessages, "И", kFavorite, "Личное защищенное хранилище", false, false, false,
            false },
        { "a draft replaces the message whatever the count",
            R"({"id":7,"username":"bob","unread_count":4,"last_message":"hi"})", "later", 7, 4,
            TileAvatar::Letter, "B", "bob", "later", false, false, false, false },
        { "a one-to-one envelope shows the placeholder",
            R"({"id":7,"username":"bob","unread_count":2,"last_message":"E2E:abc=="})", nullptr, 7, 2,
            TileAvatar::Letter, "B", "bob", "🔒 [Зашифрованное сообщение]", true, false, false, false },
        { "a group envelope in a direct row too", R"({"id":7,"username":"bob","last_message":"GRP_E2E:x"})",
            nullptr, 7, 0, TileAvatar::Letter, "B", "bob", "🔒 [Зашифрованное сообщение]", false, false, false,
            false },
        { "a group key envelope too", R"({"id":7,"username":"bob","last_message":"GK_E2E:{}"})", nullptr, 7,
            0, TileAvatar::Letter, "B", "bob", "🔒 [Зашифрованное сообщение]", false, false, false, false },
        { "only a leading marker counts", R"({"id":7,"username":"bob","last_message":"see E2E: docs"})",
            nullptr, 7, 0, TileAvatar::Letter, "B", "bob", "see E2E: docs", false, false, false, false },
    };
    for (const DirectCase &c : cases) {
        // Adds the case's name to each failure in this round; the line number alone would not tell
        // which row failed.
        SCOPED_TRACE(c.name);
        TileMarks marks;
        // Pinned and muted are set together with the draft, so the comparison of the marks at the
        // end has something other than defaults to carry over.
        if (c.draft) {
            marks.pinned = marks.muted = true;
            marks.draft = QString::fromUtf8(c.draft);
        }
        const DirectTileValues v = tile::directValues(parse(c.entry), kMe, kFavorite, marks);
        EXPECT_EQ(v.id, c.id);
        // No field of the entry says so: the row is the saved messages row exactly when its id is
        // the user's own.
        EXPECT_EQ(v.savedMessages, c.id == kMe);
        EXPECT_EQ(v.unreadCount, c.unread);
        EXPECT_EQ(v.avatar, c.avatar);
        EXPECT_EQ(v.letter, c.letter);
        EXPECT_EQ(v.name, c.shownName);
        EXPECT_EQ(v.preview, c.preview);
        EXPECT_EQ(v.hasDraft(), c.draft != nullptr);
        EXPECT_EQ(v.previewEmphasized, c.emphasized);
        EXPECT_EQ(v.online, c.online);
        EXPECT_EQ(v.bot, c.bot);
        EXPECT_EQ(v.lock, c.lock);
        EXPECT_EQ(v.marks, marks);
    }
}

// The same idea for groups. There is no id or emphasis to fill in: all entries use id 3, and the
// emphasis is worked out in the loop.
struct GroupCase
{
    const char *name;
    const char *entry;
    // Left empty there is no draft, and the preview comes from the last message.
    std::optional<QString> draft;
    TileAvatar avatar;
    QString letter;
    QString preview;
    bool channel;
    qint64 unread;
    // An entry without a role is expected to give "member".
    QString role;
};

TEST(ChatTileValuesTest, GroupRowsReadTheirEntryFieldByField)
{
    // A group's preview is sender, colon and text, and the colon stays when the sender is missing,
    // giving ": hi". A channel leaves the sender out. Without a message a group shows the text
    // passed in and a channel its own. Unlike a direct row, a group with a blank name has an empty
    // letter, not a question mark.
    const GroupCase cases[] = {
        { "a group's last message follows its sender",
            R"({"id":3,"name":"Team","last_message":"hi","last_sender_name":"Bob","unread_count":2,"role":"admin"})",
            {}, TileAvatar::Letter, "T", "Bob: hi", false, 2, "admin" },
        { "no sender still puts the colon before the text", R"({"id":3,"name":"Team","last_message":"hi"})",
            {}, TileAvatar::Letter, "T", ": hi", false, 0, "member" },
        { "a quiet group shows the group chat text", R"({"id":3,"name":"Team","last_message":""})", {},
            TileAvatar::Letter, "T", kGroupChat, false, 0, "member" },
        { "a channel shows its text alone", R"({"id":3,"name":"News","is_channel":1,"last_message":"up"})",
            {}, TileAvatar::Letter, "N", "up", true, 0, "member" },
        { "a quiet channel says the broadcast began", R"({"id":3,"name":"News","is_channel":true})", {},
            TileAvatar::Letter, "N", "Трансляция началась", true, 0, "member" },
        { "an empty name and no avatar: the fallback icon, not a question mark", R"({"id":3,"name":" "})", {},
            TileAvatar::Letter, "", kGroupChat, false, 0, "member" },
        { "a picture when there is an address", R"({"id":3,"name":"T","avatar_url":"http://h/g.png"})", {},
            TileAvatar::Image, "T", kGroupChat, false, 0, "member" },
        { "the news account by its handle", R"({"id":3,"name":"N","group_handle":" VELMORA_news"})", {},
            TileAvatar::News, "N", kGroupChat, false, 0, "member" },
        { "a sealed group message shows the placeholder after the sender",
            R"({"id":3,"name":"T","last_message":"GK_E2E:abc","last_sender_name":"Bob","unread_count":1})",
            {}, TileAvatar::Letter, "T", "Bob: 🔒 [Зашифрованное сообщение]", false, 1, "member" },
        { "a sealed channel message shows the placeholder alone",
            R"({"id":3,"name":"T","is_channel":1,"last_message":"GRP_E2E:abc"})", {}, TileAvatar::Letter, "T",
            "🔒 [Зашифрованное сообщение]", true, 0, "member" },
        { "a draft wins over the last message", R"({"id":3,"name":"T","last_message":"hi","unread_count":9})",
            QStringLiteral("mine"), TileAvatar::Letter, "T", "mine", false, 9, "member" },
    };
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        TileMarks marks;
        marks.draft = c.draft;
        const GroupTileValues v = tile::groupValues(parse(c.entry), kGroupChat, marks);
        EXPECT_EQ(v.id, 3);
        EXPECT_EQ(v.avatar, c.avatar);
        EXPECT_EQ(v.letter, c.letter);
        EXPECT_EQ(v.preview, c.preview);
        EXPECT_EQ(v.channel, c.channel);
        EXPECT_EQ(v.unreadCount, c.unread);
        EXPECT_EQ(v.role, c.role);
        // Worked out instead of listed: 2 unread without a draft is emphasized, 9 unread with the
        // draft "mine" is not, and a count of 0 never is.
        EXPECT_EQ(v.previewEmphasized, !c.draft && c.unread >= 1);
    }
}

TEST(ChatTileValuesTest, ASealedLastMessageShowsOneLockInItsRow)
{
    // A one-to-one row with a key draws a lock of its own before the
    // preview; a group row draws none. Before a placeholder the row shows
    // one lock either way; a plain text keeps its own letters.
    const QString lock = QStringLiteral("🔒");
    struct Case
    {
        const char *name;
        bool group;
        const char *entry;
        QString preview;
        int locksInRow; // the row's own lock and those of the preview
    };
    // With a key the row has its own lock, so a placeholder loses the one in its text: 1 + 0.
    // Without a key the text keeps it: 0 + 1. This holds for an envelope as well as for a
    // placeholder that already stands in the entry. An ordinary text that merely begins with a
    // lock must not be shortened, so that row ends up with 2.
    const Case cases[] = {
        { "a sealed one-to-one message beside the row's lock", false,
            R"({"id":7,"username":"bob","public_key":"k","last_message":"E2E:v1:ab:cd=="})",
            "[Зашифрованное сообщение]", 1 },
        { "a placeholder the list already holds, beside the row's lock", false,
            R"({"id":7,"username":"bob","public_key":"k","last_message":"🔒 [Зашифрованное сообщение]"})",
            "[Зашифрованное сообщение]", 1 },
        { "a sealed message of a peer without a key keeps its lock", false,
            R"({"id":7,"username":"bob","last_message":"E2E:v1:ab:cd=="})", "🔒 [Зашифрованное сообщение]",
            1 },
        { "a plain text beside the row's lock is left as written", false,
            R"({"id":7,"username":"bob","public_key":"k","last_message":"🔒 closed [for now]?"})",
            "🔒 closed [for now]?", 2 },
        { "a sealed group message", true,
            R"({"id":3,"name":"T","last_message":"GRP_E2E:abc","last_sender_name":"Bob"})",
            "Bob: 🔒 [Зашифрованное сообщение]", 1 },
        { "a group placeholder the list already holds", true,
            R"({"id":3,"name":"T","last_message":"🔒 [Синхронизация ключа группы...]","last_sender_name":"Bob"})",
            "Bob: 🔒 [Синхронизация ключа группы...]", 1 },
        { "a plain group text", true, R"({"id":3,"name":"T","last_message":"hi","last_sender_name":"Bob"})",
            "Bob: hi", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString preview;
        // Stays false for groups, so their whole count has to come from the preview.
        bool rowLock = false;
        if (c.group) {
            preview = tile::groupValues(parse(c.entry), kGroupChat, {}).preview;
        } else {
            const DirectTileValues v = tile::directValues(parse(c.entry), kMe, kFavorite, {});
            preview = v.preview;
            rowLock = v.lock;
        }
        EXPECT_EQ(preview, c.preview);
        // Adds the locks in the text to the one the row draws. Checking the sum as well as the
        // text catches a row that shows the right words but has lost or doubled its lock.
        EXPECT_EQ(preview.count(lock) + (rowLock ? 1 : 0), c.locksInRow);
    }
}

TEST(ChatTileValuesTest, TheInitialIsTheWholeFirstCharacter)
{
    // Spaces in front are skipped and the letter is made upper case, also beyond ASCII.
    EXPECT_EQ(tile::initialOf(QStringLiteral("  émile")), QStringLiteral("É"));
    // The smiley takes two units in a QString; taking only the first would leave half a character
    // that cannot be drawn.
    EXPECT_EQ(tile::initialOf(QStringLiteral("😀 smile")), QStringLiteral("😀"));
    // An empty name gives an empty text here. The question mark of a direct row without a name is
    // not part of this result.
    EXPECT_EQ(tile::initialOf(QString()), QString());
}

} // namespace
