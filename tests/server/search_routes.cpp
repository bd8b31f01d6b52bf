// The global search: GET "/search/<q>" finds the caller's conversations
// (the accounts it has one-to-one messages with) and its groups; GET
// "/search_global/<q>" finds every account, group and channel. Both match q
// without regard to case against usernames, handles and group names, and
// log the text they were asked.
#include "server/test_groups.h"
#include "server/test_messages.h"
#include "server/test_routes.h"
#include "server/test_search.h"
#include "server/test_server.h"

#include <QJsonArray>
#include <QSet>

// The server is the QObject parent, so it deletes the log along with itself.
TestSearchLog::TestSearchLog(TestServer *server)
    : QObject(server)
{ }

// Gives the server's one log and makes it on first use, so a route and a test that both call this
// share the same entries.
TestSearchLog &TestSearchLog::of(TestServer &server)
{
    TestSearchLog *log = server.findChild<TestSearchLog *>(QString(), Qt::FindDirectChildrenOnly);
    if (!log)
        log = new TestSearchLog(&server);
    return *log;
}

// Returns the texts asked on one route, in the order they were logged. The route is the bare path,
// "/search" or "/search_global", without the text.
QStringList TestSearchLog::texts(const QString &route) const
{
    QStringList texts;
    for (const Entry &entry : m_entries) {
        if (entry.route == route)
            texts.append(entry.text);
    }
    return texts;
}

namespace {

// An empty field never matches. Without that check an empty q, which every string contains, would
// also match accounts with no handle.
bool matches(const QString &field, const QString &q)
{
    return !field.isEmpty() && field.contains(q, Qt::CaseInsensitive);
}

QJsonObject accountHit(const TestUser &user, bool avatarAlways)
{
    QJsonObject hit {
        { QStringLiteral("id"), user.id },
        { QStringLiteral("username"), user.username },
        { QStringLiteral("handle"), user.profile.value(QLatin1String("handle")) },
        { QStringLiteral("is_bot"), user.profile.value(QLatin1String("is_bot")) },
    };
    // Server-relative, as the server keeps it; the global answer leaves out
    // an avatar the account does not have.
    const QJsonValue avatar = user.profile.value(QLatin1String("avatar_url"));
    // The conversation search always has the key, with whatever the profile holds; the global one
    // adds it only when it is a string.
    if (avatar.isString() || avatarAlways)
        hit.insert(QStringLiteral("avatar_url"), avatar);
    return hit;
}

// Lists matching accounts first, then matching groups. Only groups carry "is_group", which tells a
// client the two kinds apart, since their ids may be equal.
QJsonArray search(TestServer &server, qint64 me, const QString &q, bool global)
{
    QSet<qint64> partners;
    if (!global) {
        for (const QJsonObject &message : TestMessages::of(server).all()) {
            const QJsonValue group = message.value(QLatin1String("group_id"));
            // Null, a missing key and 0 all mean one-to-one; only a real group id is skipped.
            if (!group.isNull() && !group.isUndefined() && group.toInteger() != 0)
                continue;
            const qint64 sender = message.value(QLatin1String("sender_id")).toInteger();
            const qint64 receiver = message.value(QLatin1String("receiver_id")).toInteger();
            // The other party is collected whichever side wrote. A message to oneself makes the
            // caller their own partner.
            if (sender == me)
                partners.insert(receiver);
            else if (receiver == me)
                partners.insert(sender);
        }
    }
    QJsonArray hits;
    for (const qint64 id : server.accounts().ids()) {
        const TestUser *user = server.accounts().find(id);
        if (!global && !partners.contains(id))
            continue;
        if (!matches(user->username, q) && !matches(user->profile.value(QLatin1String("handle")).toString(), q))
            continue;
        hits.append(accountHit(*user, !global));
    }
    TestGroups &groups = TestGroups::of(server);
    // Counts up from 1 and stops at the first id without a group, so it relies on group ids having
    // no gaps.
    for (qint64 id = 1; groups.find(id); ++id) {
        const TestGroups::Group *group = groups.find(id);
        if (!global && !group->members.contains(me))
            continue;
        const QString handle = group->fields.value(QLatin1String("group_handle")).toString();
        if (!matches(group->name, q) && !matches(handle, q))
            continue;
        QJsonObject hit {
            { QStringLiteral("id"), group->id },
            { QStringLiteral("name"), group->name },
            { QStringLiteral("is_group"), true },
            { QStringLiteral("is_channel"), group->isChannel },
        };
        if (!handle.isEmpty())
            hit.insert(QStringLiteral("handle"), handle);
        const QJsonValue avatar = group->fields.value(QLatin1String("avatar_url"));
        if (avatar.isString())
            hit.insert(QStringLiteral("avatar_url"), avatar);
        // The role is the caller's own, so it is given only where membership has been checked.
        if (!global)
            hit.insert(QStringLiteral("role"), groups.role(id, me));
        hits.append(hit);
    }
    return hits;
}

} // namespace

void registerSearchRoutes(TestServer &server)
{
    // Both routes share one handler. It copies route and global, because the loop variables are
    // gone by the time a request arrives, and holds the server by reference.
    for (const bool global : { false, true }) {
        const QString route = global ? QStringLiteral("/search_global") : QStringLiteral("/search");
        server.route("GET", route + QStringLiteral("/<q>"), TestAccess::User,
            [&server, route, global](const TestRequest &request) {
                const QString q = request.args.at(0);
                // Logged before searching, so a text that finds nothing is recorded too.
                TestSearchLog::of(server).add(route, q);
                return TestResponse::json(search(server, *request.userId, q, global));
            });
    }
}
