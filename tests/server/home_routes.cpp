// Paths of the home list: the one-to-one conversations with their previews
// and unread counts, the user's groups, chat folders and the stories feed;
// and the presence frames sent when a user's first socket opens or the last
// one closes.
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

#include <algorithm>

namespace {

qint64 intOr0(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// Every other account, newest conversation first, then the accounts never
// written to in the order they were made.
QJsonArray usersOf(TestServer &server, qint64 me)
{
    struct Row
    {
        qint64 newest = 0;
        QJsonObject entry;
    };
    QList<Row> rows;
    for (const qint64 id : server.accounts().ids()) {
        if (id == me)
            continue;
        const TestUser *user = server.accounts().find(id);
        QJsonObject entry = user->profile;
        entry.insert(QStringLiteral("id"), id);
        entry.insert(QStringLiteral("username"), user->username);
        entry.insert(QStringLiteral("is_online"), server.socketCount(id) > 0);
        const QList<QJsonObject> messages = TestMessages::of(server).between(me, id);
        qint64 unread = 0;
        for (const QJsonObject &message : messages) {
            if (intOr0(message, "sender_id") == id && intOr0(message, "is_read") == 0)
                ++unread;
        }
        entry.insert(QStringLiteral("unread_count"), unread);
        entry.insert(QStringLiteral("is_unread"), unread > 0 ? 1 : 0);
        Row row;
        if (!messages.isEmpty()) {
            row.newest = intOr0(messages.last(), "id");
            entry.insert(QStringLiteral("last_message"), messages.last().value(QLatin1String("text")));
        }
        // What a test put under the user's data["list_entry"] overrides the rest.
        const QJsonObject overrides = user->data.value(QLatin1String("list_entry")).toObject();
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            entry.insert(it.key(), it.value());
        row.entry = entry;
        rows.append(row);
    }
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
    QJsonArray list;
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
        const QList<QJsonObject> messages = TestMessages::of(server).ofGroup(id);
        const qint64 readUpTo = groups.readUpTo(id, me);
        qint64 unread = 0;
        for (const QJsonObject &message : messages) {
            if (intOr0(message, "id") > readUpTo && intOr0(message, "sender_id") != me)
                ++unread;
        }
        entry.insert(QStringLiteral("unread_count"), unread);
        if (!messages.isEmpty()) {
            entry.insert(QStringLiteral("last_message"), messages.last().value(QLatin1String("text")));
            entry.insert(
                QStringLiteral("last_sender_name"), messages.last().value(QLatin1String("sender_name")));
        }
        for (auto it = group->fields.begin(); it != group->fields.end(); ++it)
            entry.insert(it.key(), it.value());
        list.append(entry);
    }
    return list;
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

void registerHomeRoutes(TestServer &server)
{
    server.route("GET", QStringLiteral("/users"), TestAccess::User, [&server](const TestRequest &request) {
        return TestResponse::json(usersOf(server, *request.userId));
    });

    server.route(
        "GET", QStringLiteral("/groups/my"), TestAccess::User, [&server](const TestRequest &request) {
            return TestResponse::json(groupsOf(server, *request.userId));
        });

    // A test makes folders by putting them under the user's data["folders"].
    server.route("GET", QStringLiteral("/folders"), TestAccess::User, [&server](const TestRequest &request) {
        const TestUser *user = server.accounts().find(*request.userId);
        return TestResponse::json(user->data.value(QLatin1String("folders")).toArray());
    });

    // A test publishes stories by putting story groups under the user's
    // data["stories_feed"].
    server.route(
        "GET", QStringLiteral("/stories/feed"), TestAccess::User, [&server](const TestRequest &request) {
            const TestUser *user = server.accounts().find(*request.userId);
            return TestResponse::json(user->data.value(QLatin1String("stories_feed")).toArray());
        });

    QObject::connect(&server, &TestServer::socketAccepted, &server, [&server](qint64 userId) {
        if (server.socketCount(userId) == 1)
            tellPresence(server, userId, true);
    });
    QObject::connect(&server, &TestServer::socketClosed, &server, [&server](qint64 userId) {
        if (server.socketCount(userId) == 0)
            tellPresence(server, userId, false);
    });
}
