// Paths and frames of groups: the member list, and the relay of the group-key
// frames, which only members send and only members receive.
#include "server/test_groups.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QJsonArray>

namespace {

qint64 intOf(const QJsonObject &frame, const char *key)
{
    const QJsonValue value = frame.value(QLatin1String(key));
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

QJsonObject memberJson(const TestServer &server, const TestGroups::Group &group, qint64 userId)
{
    const TestUser *user = const_cast<TestServer &>(server).accounts().find(userId);
    QJsonObject member {
        { QStringLiteral("id"), userId },
        { QStringLiteral("role"), TestGroups::of(const_cast<TestServer &>(server)).role(group.id, userId) },
        { QStringLiteral("rights"), group.members.value(userId) },
    };
    if (user) {
        member.insert(QStringLiteral("username"), user->username);
        member.insert(QStringLiteral("handle"), user->profile.value(QLatin1String("handle")));
        member.insert(QStringLiteral("avatar_url"), user->profile.value(QLatin1String("avatar_url")));
        member.insert(QStringLiteral("public_key"), user->profile.value(QLatin1String("public_key")));
    }
    return member;
}

} // namespace

void registerGroupRoutes(TestServer &server)
{
    TestGroups *groups = &TestGroups::of(server);

    server.route("GET", QStringLiteral("/groups/<id>/members"), TestAccess::User,
        [&server, groups](const TestRequest &request) {
            const TestGroups::Group *group = groups->find(request.argInt(0));
            if (!group)
                return TestResponse::error(404, QStringLiteral("group_not_found"));
            if (!group->members.contains(*request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            QJsonArray members;
            for (qint64 id : group->members.keys())
                members.append(memberJson(server, *group, id));
            return TestResponse::json(members);
        });

    // A member asks the other members for a key: only as itself.
    server.onFrame(
        QStringLiteral("request_group_key"), [groups](TestServer &s, qint64 from, const QJsonObject &frame) {
            const qint64 groupId = intOf(frame, "group_id");
            if (intOf(frame, "requester_id") != from || !groups->isMember(groupId, from))
                return;
            for (qint64 member : groups->memberIds(groupId)) {
                if (member != from)
                    s.sendToUser(member, frame);
            }
        });

    // A member answers one member: only as itself, and only to a member.
    server.onFrame(
        QStringLiteral("share_group_key"), [groups](TestServer &s, qint64 from, const QJsonObject &frame) {
            const qint64 groupId = intOf(frame, "group_id");
            const qint64 target = intOf(frame, "target_user_id");
            if (intOf(frame, "sender_id") != from || !groups->isMember(groupId, from)
                || !groups->isMember(groupId, target))
                return;
            s.sendToUser(target, frame);
        });
}
