// Paths of the home list: the one-to-one conversations with their previews
// and unread counts, the user's groups, chat folders and the stories feed;
// and the presence frames sent when a user's first socket opens or the last
// one closes.
#include "server/test_folders.h"
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Anything that is not a JSON number (a missing key, null, a string, a boolean) reads as 0, so
// callers can use 0 for "no such id" without testing for the key first. A fractional number loses
// its fraction.
qint64 intOr0(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// Every other account, newest conversation first, then the accounts never
// written to in the order they were made.
QJsonArray usersOf(TestServer &server, qint64 me)
{
    // The sort key stays outside the entry, so nothing written into the entry later can change the
    // row's place in the list.
    struct Row
    {
        qint64 newest = 0;
        QJsonObject entry;
    };
    // One pass over the messages for every conversation: lists of thousands
    // of chats are measured against this server.
    struct Conversation
    {
        qint64 unread = 0;
        // Borrowed from the message list walked below, not a copy: that list must stay alive and
        // unchanged until the rows are built. Null means no message was exchanged with this
        // account.
        const QJsonObject *last = nullptr;
    };
    QHash<qint64, Conversation> conversations;
    for (const QJsonObject &message : TestMessages::of(server).all()) {
        // Only a missing or null group_id marks a one-to-one message; any other value, even 0,
        // leaves it out of these conversations.
        const QJsonValue group = message.value(QLatin1String("group_id"));
        if (!group.isNull() && !group.isUndefined())
            continue;
        const qint64 sender = intOr0(message, "sender_id");
        const qint64 receiver = intOr0(message, "receiver_id");
        // The other side of the conversation, or 0 when this user has no part in it. For user 3,
        // both 3 to 7 and 7 to 3 give 7, while 5 to 7 gives 0. A note to oneself gives the user's
        // own id and is skipped as well.
        const qint64 other = sender == me ? receiver : receiver == me ? sender : 0;
        if (other == 0 || other == me)
            continue;
        Conversation &conversation = conversations[other];
        // Each later message replaces the earlier one, so the preview is the newest only as long
        // as the store lists messages oldest first.
        conversation.last = &message;
        // Only incoming messages count. One without an is_read field reads as 0 and so counts as
        // unread.
        if (sender == other && intOr0(message, "is_read") == 0)
            ++conversation.unread;
    }
    QList<Row> rows;
    for (const qint64 id : server.accounts().ids()) {
        if (id == me)
            continue;
        const TestUser *user = server.accounts().find(id);
        QJsonObject entry = user->profile;
        entry.insert(QStringLiteral("id"), id);
        entry.insert(QStringLiteral("username"), user->username);
        entry.insert(QStringLiteral("is_online"), server.socketCount(id) > 0);
        // For an account without messages this yields a default Conversation, with unread 0 and a
        // null last, and adds nothing to the hash.
        const Conversation conversation = conversations.value(id);
        entry.insert(QStringLiteral("unread_count"), conversation.unread);
        entry.insert(QStringLiteral("is_unread"), conversation.unread > 0 ? 1 : 0);
        Row row;
        if (conversation.last) {
            // Message ids stand in for time here. Rows without a conversation keep 0 and so sink
            // below every row with a positive id.
            row.newest = intOr0(*conversation.last, "id");
            entry.insert(QStringLiteral("last_message"), conversation.last->value(QLatin1String("text")));
        }
        // What a test put under the user's data["list_entry"] overrides the rest.
        const QJsonObject overrides = user->data.value(QLatin1String("list_entry")).toObject();
        // Has to come after all other inserts, since insert replaces the value of an existing key.
        // An override may change the preview or the unread count shown, but not the order.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            entry.insert(it.key(), it.value());
        row.entry = entry;
        rows.append(row);
    }
    // Stability matters for the rows tied at 0, which must keep the order of ids(). Accounts 2, 3,
    // 4 and 5 with newest 0, 12, 0 and 40 come out as 5, 3, 2, 4.
    std::stable_sort(
        rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.newest > b.newest; });
    QJsonArray users;
    for (const Row &row : std::as_const(rows))
        users.append(row.entry);
    return users;
}

QJsonArray groupsOf(TestServer &server, qint64 me)
{
    TestGroups &groups = TestGroups::of(server);
    // Messages are sorted into groups once, up front, so that building each entry does not walk
    // the whole store again. Store order is kept within a group, which is what makes last() the
    // newest below.
    QHash<qint64, QList<QJsonObject>> messagesOf;
    for (const QJsonObject &message : TestMessages::of(server).all()) {
        const qint64 group = intOr0(message, "group_id");
        if (group != 0)
            messagesOf[group].append(message);
    }
    QJsonArray list;
    // Ids are tried from 1 upwards until one is not found, so this relies on group ids having no
    // gaps: groups beyond a gap would not be listed.
    for (qint64 id = 1; groups.find(id); ++id) {
        const TestGroups::Group *group = groups.find(id);
        if (!group->members.contains(me))
            continue;
        QJsonObject entry {
            { QStringLiteral("id"), group->id },
            { QStringLiteral("name"), group->name },
            { QStringLiteral("role"), groups.role(id, me) },
            { QStringLiteral("is_channel"), group->isChannel },
            { QStringLiteral("join_method"), QStringLiteral("open") },
            { QStringLiteral("slow_mode_seconds"), 0 },
        };
        const QList<QJsonObject> messages = messagesOf.value(id);
        const qint64 readUpTo = groups.readUpTo(id, me);
        qint64 unread = 0;
        for (const QJsonObject &message : messages) {
            // The user's own messages never count as unread. With readUpTo 10 and messages 9, 11
            // and 12, where 11 is the user's own, the count is 1.
            if (intOr0(message, "id") > readUpTo && intOr0(message, "sender_id") != me)
                ++unread;
        }
        entry.insert(QStringLiteral("unread_count"), unread);
        // A group without messages gets neither preview key, rather than empty ones.
        if (!messages.isEmpty()) {
            entry.insert(QStringLiteral("last_message"), messages.last().value(QLatin1String("text")));
            entry.insert(
                QStringLiteral("last_sender_name"), messages.last().value(QLatin1String("sender_name")));
        }
        // Applied last, so a field set on the group replaces a computed value of the same name.
        for (auto it = group->fields.begin(); it != group->fields.end(); ++it)
            entry.insert(it.key(), it.value());
        list.append(entry);
    }
    return list;
}

// {"target_id", "group_id"}: two whole numbers, exactly one of them 0.
std::optional<std::pair<qint64, qint64>> folderItemOf(const QJsonObject &body)
{
    const QJsonValue target = body.value(QLatin1String("target_id"));
    const QJsonValue group = body.value(QLatin1String("group_id"));
    if (!target.isDouble() || !group.isDouble())
        return std::nullopt;
    // Kept as doubles until checked, because converting to qint64 first would hide a fraction.
    const double t = target.toDouble();
    const double g = group.toDouble();
    // Comparing the two zero tests rejects both equal cases: (0, 0) and (5, 7) fail, (5, 0) and
    // (0, 7) pass. A value like 2.5 differs from its floor and fails too. Negative whole numbers
    // are let through.
    if (t != std::floor(t) || g != std::floor(g) || (t == 0) == (g == 0))
        return std::nullopt;
    return std::pair<qint64, qint64>(qint64(t), qint64(g));
}

// Presence of a user, told to everyone else who is connected.
void tellPresence(TestServer &server, qint64 userId, bool online)
{
    const QJsonObject frame {
        { QStringLiteral("type"), QStringLiteral("status") },
        { QStringLiteral("user_id"), userId },
        { QStringLiteral("is_online"), online },
    };
    for (const qint64 id : server.accounts().ids()) {
        if (id != userId)
            server.sendToUser(id, frame);
    }
}

} // namespace

// The handlers keep a reference to the server, so it must outlive them. They dereference
// request.userId unchecked, relying on TestAccess::User to admit only requests that carry a user.
void registerHomeRoutes(TestServer &server)
{
    server.route("GET", QStringLiteral("/users"), TestAccess::User, [&server](const TestRequest &request) {
        return TestResponse::json(usersOf(server, *request.userId));
    });

    server.route(
        "GET", QStringLiteral("/groups/my"), TestAccess::User, [&server](const TestRequest &request) {
            return TestResponse::json(groupsOf(server, *request.userId));
        });

    server.route("GET", QStringLiteral("/folders"), TestAccess::User, [&server](const TestRequest &request) {
        return TestResponse::json(TestFolders::of(server).list(*request.userId));
    });
    server.route("POST", QStringLiteral("/folders"), TestAccess::User, [&server](const TestRequest &request) {
        const QJsonObject body = request.json();
        const QJsonValue name = body.value(QLatin1String("name"));
        // Trimming serves only the emptiness test; the folder is created with the name as sent,
        // outer spaces included.
        if (!name.isString() || name.toString().trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("name required"));
        TestFolders &folders = TestFolders::of(server);
        // A missing icon, or one that is not a string, becomes "folder".
        const qint64 id = folders.create(
            *request.userId, name.toString(), body.value(QLatin1String("icon")).toString(QStringLiteral("folder")));
        QJsonObject answer { { QStringLiteral("status"), QStringLiteral("success") } };
        // The key under which the new id is returned is a setting of TestFolders; when it is
        // empty, the answer carries the status alone.
        if (!folders.createdIdKey().isEmpty())
            answer.insert(folders.createdIdKey(), id);
        return TestResponse::json(answer);
    });
    // Another user's folder is as unknown as one that never was.
    server.route(
        "DELETE", QStringLiteral("/folders/<id>"), TestAccess::User, [&server](const TestRequest &request) {
            if (!TestFolders::of(server).remove(*request.userId, request.argInt(0)))
                return TestResponse::error(404, QStringLiteral("folder not found"));
            return TestResponse::success();
        });
    for (const QByteArray &method : { QByteArrayLiteral("POST"), QByteArrayLiteral("DELETE") }) {
        // The method is captured by value because the loop variable is gone by the time a request
        // arrives.
        server.route(method, QStringLiteral("/folders/<id>/items"), TestAccess::User,
            [&server, method](const TestRequest &request) {
                // Checked before the folder is looked up, so a malformed item sent to an unknown
                // folder gets 400, not 404.
                const std::optional<std::pair<qint64, qint64>> item = folderItemOf(request.json());
                if (!item)
                    return TestResponse::error(400, QStringLiteral("bad item"));
                TestFolders &folders = TestFolders::of(server);
                const qint64 folderId = request.argInt(0);
                const bool found = method == "POST"
                    ? folders.addItem(*request.userId, folderId, item->first, item->second)
                    : folders.removeItem(*request.userId, folderId, item->first, item->second);
                if (!found)
                    return TestResponse::error(404, QStringLiteral("folder not found"));
                return TestResponse::success();
            });
    }

    // A test publishes stories by putting story groups under the user's
    // data["stories_feed"].
    server.route(
        "GET", QStringLiteral("/stories/feed"), TestAccess::User, [&server](const TestRequest &request) {
            const TestUser *user = server.accounts().find(*request.userId);
            // Without that key, or with a value that is not an array, the answer is an empty
            // array.
            return TestResponse::json(user->data.value(QLatin1String("stories_feed")).toArray());
        });

    // Counts on the new socket being included already when the signal fires: the first gives 1 and
    // is announced, a second gives 2 and stays silent.
    QObject::connect(&server, &TestServer::socketAccepted, &server, [&server](qint64 userId) {
        if (server.socketCount(userId) == 1)
            tellPresence(server, userId, true);
    });
    // The mirror case needs the closed socket to be gone from the count: closing one of two leaves
    // 1, and the user stays online for the others.
    QObject::connect(&server, &TestServer::socketClosed, &server, [&server](qint64 userId) {
        if (server.socketCount(userId) == 0)
            tellPresence(server, userId, false);
    });
}
