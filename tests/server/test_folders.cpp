/*
 * Keeps each user's chat folders as the raw JSON array the client will receive, and edits that
 * JSON in place of typed objects. Folders are found by their numeric id through indexOf, and both
 * item operations go through changeItems, which writes the edited folder back. One id counter
 * serves all users, and it also moves past ids that a test sets by hand.
 */
#include "server/test_folders.h"

#include "server/test_server.h"

#include <QJsonObject>

namespace {

// Zero stands for "no usable number": a missing value, the text "5" and a fraction such as 1.5 all
// give 0.
qint64 wholeNumber(const QJsonValue &value)
{
    return value.isDouble() ? value.toInteger() : 0;
}

} // namespace

TestFolders::TestFolders(TestServer *server)
    : QObject(server)
{
}

TestFolders &TestFolders::of(TestServer &server)
{
    TestFolders *folders = server.findChild<TestFolders *>(QString(), Qt::FindDirectChildrenOnly);
    if (!folders)
        folders = new TestFolders(&server);
    return *folders;
}

// A user without folders gets a shared empty array, so asking adds no entry to the table.
const QJsonArray &TestFolders::list(qint64 userId) const
{
    static const QJsonArray none;
    const auto found = m_folders.constFind(userId);
    return found == m_folders.cend() ? none : *found;
}

// Replaces the whole list. The counter only rises: with the last id at 5, setting folders 3 and 8
// moves it to 8, and the next create gives 9.
void TestFolders::set(qint64 userId, QJsonArray folders)
{
    // New folders must not take an id a test gave out.
    for (const QJsonValue &folder : std::as_const(folders))
        m_lastId = std::max(m_lastId, wholeNumber(folder.toObject().value(QLatin1String("id"))));
    m_folders.insert(userId, std::move(folders));
}

qint64 TestFolders::create(qint64 userId, const QString &name, const QString &icon)
{
    const qint64 id = ++m_lastId;
    // Indexing creates the user's list when this is the first folder.
    m_folders[userId].append(QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("icon"), icon },
        { QStringLiteral("items"), QJsonArray() },
    });
    return id;
}

// Gives the position of the first match, or -1. A folder whose id is text is not found by the
// number in that text.
qsizetype TestFolders::indexOf(qint64 userId, qint64 folderId) const
{
    const QJsonArray &folders = list(userId);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (wholeNumber(folders.at(i).toObject().value(QLatin1String("id"))) == folderId)
            return i;
    }
    return -1;
}

bool TestFolders::remove(qint64 userId, qint64 folderId)
{
    const qsizetype index = indexOf(userId, folderId);
    if (index < 0)
        return false;
    m_folders[userId].removeAt(index);
    return true;
}

// JSON arrays and objects hand out copies, so the changed items must be put back into the folder
// and the folder back into the list. A folder without "items" starts from an empty array.
bool TestFolders::changeItems(qint64 userId, qint64 folderId, const std::function<void(QJsonArray &)> &change)
{
    const qsizetype index = indexOf(userId, folderId);
    if (index < 0)
        return false;
    QJsonObject folder = m_folders[userId].at(index).toObject();
    QJsonArray items = folder.value(QLatin1String("items")).toArray();
    change(items);
    folder.insert(QStringLiteral("items"), items);
    m_folders[userId].replace(index, folder);
    return true;
}

namespace {

// A missing id reads as 0, so an item without "group_id" matches a search with group 0.
bool isItem(const QJsonValue &item, qint64 targetId, qint64 groupId)
{
    return wholeNumber(item.toObject().value(QLatin1String("target_id"))) == targetId
        && wholeNumber(item.toObject().value(QLatin1String("group_id"))) == groupId;
}

} // namespace

bool TestFolders::addItem(qint64 userId, qint64 folderId, qint64 targetId, qint64 groupId)
{
    return changeItems(userId, folderId, [&](QJsonArray &items) {
        for (const QJsonValue &item : std::as_const(items)) {
            // A duplicate leaves the items as they are, and addItem still returns true because the
            // folder exists.
            if (isItem(item, targetId, groupId))
                return;
        }
        items.append(QJsonObject { { QStringLiteral("target_id"), targetId }, { QStringLiteral("group_id"), groupId } });
    });
}

bool TestFolders::removeItem(qint64 userId, qint64 folderId, qint64 targetId, qint64 groupId)
{
    return changeItems(userId, folderId, [&](QJsonArray &items) {
        // Going backwards keeps the remaining indexes right after each removal. All matches go,
        // since a list set by a test may hold the same item twice.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (isItem(items.at(i), targetId, groupId))
                items.removeAt(i);
        }
    });
}
