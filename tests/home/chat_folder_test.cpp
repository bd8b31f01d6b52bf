// Folder icons, the unread total of a folder and the stored folder order.
#include "home/chat_folder.h"
#include "home/users_list_screen_view.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Malformed text or JSON that is not an array silently gives an empty array, so a typo in a test
// literal shows up as a wrong result and not as a parse error.
QJsonArray parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Wraps the items in the smallest folder the sum needs.
QJsonObject folderOf(const char *items)
{
    return QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("items"), parse(items) } };
}

TEST(ChatFolderTest, IconKeysMapToTheirIconsAndAnythingElseToTheFolderIcon)
{
    // An ASSERT, because the lines below read the first, second and last entry.
    ASSERT_EQ(folderIconOptions().size(), 12u);
    EXPECT_EQ(folderIconOptions().front().key, QLatin1StringView("folder"));
    EXPECT_EQ(folderIconOptions().back().key, QLatin1StringView("game"));
    const char16_t folder = folderIconOptions().front().icon;
    EXPECT_EQ(folderIconFor(QStringLiteral("work")), folderIconOptions().at(1).icon);
    // Without this, "work" could share the default icon and the fallback checks would prove
    // nothing.
    EXPECT_NE(folderIconFor(QStringLiteral("work")), folder);
    // A key matches only as text in the exact case: "Work", null, an absent value and a number all
    // fall back.
    for (const QJsonValue &unknown : { QJsonValue(QStringLiteral("Work")), QJsonValue(QJsonValue::Null),
             QJsonValue(QJsonValue::Undefined), QJsonValue(3), QJsonValue(QStringLiteral("")) })
        EXPECT_EQ(folderIconFor(unknown), folder);
}

TEST(ChatFolderTest, TheUnreadSumReadsCountsAsDecimalTextsAndSkipsWhatItCannotMatch)
{
    const QJsonArray users = parse(R"([
        {"id": 7, "unread_count": 3},
        {"id": 8, "is_unread": 1},
        {"id": "9", "unread_count": 50},
        {"id": 10, "unread_count": "4"},
        {"id": 11, "unread_count": true},
        {"id": 12, "unread_count": 2.5}
    ])");
    // Group 7 shares its id with user 7, so a lookup in the wrong list gives 100 instead of 3.
    const QJsonArray groups = parse(R"([{"id": 7, "unread_count": 100}, {"id": 20, "unread_count": 5}])");
    struct Case
    {
        const char *items;
        qint64 sum;
    };
    // User items look only in `users` and group items only in `groups`. Counts that are true or
    // 2.5 add nothing, while the text "4" adds 4. The last case adds user 7 and group 20: 3 + 5 =
    // 8.
    const Case cases[] = {
        { "[]", 0 },
        { R"([{"target_id": 7, "group_id": 0}])", 3 },
        { R"([{"target_id": 8, "group_id": 0}])", 1 }, // "is_unread" when "unread_count" is absent
        { R"([{"target_id": 9, "group_id": 0}])", 0 }, // an id held as text is no match
        { R"([{"target_id": 10, "group_id": 0}])", 4 }, // a count sent as text
        { R"([{"target_id": 11, "group_id": 0}, {"target_id": 12, "group_id": 0}])", 0 },
        { R"([{"target_id": "7", "group_id": 0}])", 3 }, // an item id sent as text
        { R"([{"target_id": 0, "group_id": 20}])", 5 },
        { R"([{"target_id": 7, "group_id": 20}])", 3 }, // both: a user item only
        { R"([{"target_id": 0, "group_id": 0}, {"group_id": 99}, {"target_id": "x"}])", 0 },
        { R"([{"target_id": 7, "group_id": 0}, {"target_id": 0, "group_id": 20}])", 8 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(folderUnreadSum(folderOf(c.items), users, groups), c.sum) << c.items;
    // A folder without an items field counts as empty.
    EXPECT_EQ(folderUnreadSum(QJsonObject { { QStringLiteral("id"), 1 } }, users, groups), 0);
}

TEST(ChatFolderTest, FolderPathsNameTheFolderById)
{
    EXPECT_EQ(folderPath(12), QStringLiteral("/folders/12"));
    EXPECT_EQ(folderItemsPath(12), QStringLiteral("/folders/12/items"));
}

// A stored order is applied as a whole or not at all, and folders it does not name follow in their
// old order.
TEST(ChatFolderTest, TheStoredOrderPutsNamedFoldersFirstAndIsIgnoredWhenItCannotBeRead)
{
    const QJsonArray folders = parse(R"([{"id": 1}, {"id": 2}, {"id": 3}])");
    // An id that is not a number comes out as 0, which is how the folder with the text id appears
    // in the last check.
    const auto ids = [](const QJsonArray &list) {
        QList<int> out;
        for (const QJsonValue &f : list)
            out.append(f.toObject().value(QLatin1String("id")).toInt());
        return out;
    };
    struct Case
    {
        // Nothing means no order was stored, which is kept apart from a stored text that can't be
        // read.
        std::optional<QString> order;
        QList<int> expected;
    };
    // "[3,1]" gives 3, 1, 2: the named folders first, then the remaining one. In "[3,\"1\"]" the
    // text entry spoils the whole order; merely skipping it would have put 3 in front.
    const Case cases[] = {
        { std::nullopt, { 1, 2, 3 } },
        { QStringLiteral("[3,1]"), { 3, 1, 2 } },
        { QStringLiteral("[2]"), { 2, 1, 3 } },
        { QStringLiteral("[3,2,1]"), { 3, 2, 1 } },
        { QStringLiteral("abc"), { 1, 2, 3 } },
        { QStringLiteral("{\"a\":1}"), { 1, 2, 3 } },
        { QStringLiteral("[3,\"1\"]"), { 1, 2, 3 } },
        { QStringLiteral("[]"), { 1, 2, 3 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(UsersListScreenView::orderedFolders(folders, c.order)), c.expected)
            << c.order.value_or(QStringLiteral("(none)")).toStdString();
    // A folder whose id is no integer: the order is not applied.
    EXPECT_EQ(ids(UsersListScreenView::orderedFolders(
                  parse(R"([{"id": 1}, {"id": "2"}, {"id": 3}])"), QStringLiteral("[3,1]"))),
        (QList<int> { 1, 0, 3 }));
}

} // namespace
