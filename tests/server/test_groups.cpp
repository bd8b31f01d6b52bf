/*
 * Keeps groups in memory with their members, roles, rights, join requests, mutes and audit log.
 * Removing a group only empties its members and marks it deleted: find still returns it, whereas
 * the lookups by handle and invite code, the public record and the rights check pass it over. A
 * user's standing comes from two places, the role kept per group and the rights stored in the
 * member's own JSON object, and hasRight combines them. Changes to an unknown group are mostly
 * ignored without a signal, and lookups that yield an id return 0 for "none".
 */
#include "server/test_groups.h"

#include "server/test_server.h"

#include <QDateTime>
#include <QRandomGenerator>

TestGroups::TestGroups(TestServer *server)
    : QObject(server)
    , m_server(server)
{ }

// addRole walks this list, so a key added here appears in each role created afterwards.
const QStringList &TestGroups::rightKeys()
{
    static const QStringList keys { QStringLiteral("can_ban"), QStringLiteral("can_delete_messages"),
        QStringLiteral("can_stream"), QStringLiteral("can_edit_info"), QStringLiteral("can_manage_roles"),
        QStringLiteral("can_pin") };
    return keys;
}

// Created on first use as a direct child of the server, so each server has its own groups and they
// go when it is destroyed.
TestGroups &TestGroups::of(TestServer &server)
{
    TestGroups *groups = server.findChild<TestGroups *>(QString(), Qt::FindDirectChildrenOnly);
    if (!groups)
        groups = new TestGroups(&server);
    return *groups;
}

// Everyone starts with an empty rights object, the creator included; the creator's power comes
// from creatorId. Naming the creator in `members` as well keeps a single member entry but logs a
// join for them.
qint64 TestGroups::create(qint64 creatorId, const QString &name, const QList<qint64> &members)
{
    Group group;
    group.id = m_nextId++;
    group.name = name;
    group.creatorId = creatorId;
    group.members.insert(creatorId, QJsonObject());
    for (qint64 member : members)
        group.members.insert(member, QJsonObject());
    group.fields = QJsonObject {
        { QStringLiteral("allow_member_media"), true },
        { QStringLiteral("allow_member_pin"), true },
        { QStringLiteral("allow_member_add"), true },
        { QStringLiteral("allow_member_change_info"), false },
        { QStringLiteral("slow_mode_seconds"), 0 },
        { QStringLiteral("join_method"), QStringLiteral("open") },
        { QStringLiteral("group_handle"), QString() },
        { QStringLiteral("description"), QString() },
        { QStringLiteral("avatar_url"), QString() },
    };
    // The random number is written as 16 hex digits padded with zeros: 255 would give
    // "inv00000000000000ff".
    group.inviteCode = QStringLiteral("inv%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // The group must be stored before the first log call, because log looks it up by id and drops
    // entries for groups it cannot find.
    m_groups.insert(group.id, group);
    log(group.id, QStringLiteral("group_created"), creatorId);
    for (qint64 member : members)
        log(group.id, QStringLiteral("member_joined"), member, member);
    return group.id;
}

// Adding someone who is already a member replaces their whole rights object, including custom role
// fields, and logs another join.
void TestGroups::addMember(qint64 groupId, qint64 userId, const QJsonObject &rights)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end()) {
        it->members.insert(userId, rights);
        log(groupId, QStringLiteral("member_joined"), userId, userId);
    }
}

// Only the member entry goes. The role set by setRole stays, so a user who is added again has it
// back, and nothing is logged.
void TestGroups::removeMember(qint64 groupId, qint64 userId)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->members.remove(userId);
}

// Deleted groups are returned too, so callers that care must test `deleted` themselves.
const TestGroups::Group *TestGroups::find(qint64 groupId) const
{
    const auto it = m_groups.constFind(groupId);
    return it == m_groups.constEnd() ? nullptr : &*it;
}

// Merges the given keys into the settings: those not named keep their values.
void TestGroups::setFields(qint64 groupId, const QJsonObject &fields)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end()) {
        for (auto field = fields.begin(); field != fields.end(); ++field)
            it->fields.insert(field.key(), field.value());
    }
}

// The password is kept apart from `fields`, which publicRecord copies into its answer.
void TestGroups::setJoinPassword(qint64 groupId, const QString &password)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->joinPassword = password;
}

// Role ids are counted per group, so two groups may use the same one. An unknown group gives 0.
qint64 TestGroups::addRole(qint64 groupId, const QString &name, const QString &colorHex, const QJsonObject &rights)
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end())
        return 0;
    const qint64 id = it->nextRoleId++;
    // An empty colour is stored as JSON null, not as an empty text.
    QJsonObject role { { QStringLiteral("id"), id }, { QStringLiteral("role_name"), name },
        { QStringLiteral("color_hex"), colorHex.isEmpty() ? QJsonValue() : QJsonValue(colorHex) } };
    // Each right is written out as a boolean, and one that is missing or not a boolean becomes
    // false. can_manage_roles is left out of the role altogether.
    for (const QString &key : rightKeys()) {
        if (key != QLatin1String("can_manage_roles"))
            role.insert(key, rights.value(key).toBool());
    }
    it->customRoles.append(role);
    return id;
}

// Merges into the same object that hasRight reads, so {"can_ban": true} grants that right to the
// member at once. A user who is not a member is not added.
void TestGroups::setMemberFields(qint64 groupId, qint64 userId, const QJsonObject &fields)
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end() || !it->members.contains(userId))
        return;
    QJsonObject &member = it->members[userId];
    for (auto field = fields.begin(); field != fields.end(); ++field)
        member.insert(field.key(), field.value());
}

// A creator has every right, and an admin has all but can_manage_roles, which must be given to
// them. A plain member has only what their own object gives: with {"can_pin": true} they may pin
// but not ban.
bool TestGroups::hasRight(qint64 groupId, qint64 userId, const QString &right) const
{
    const Group *group = find(groupId);
    if (!group || group->deleted || !group->members.contains(userId))
        return false;
    // The local variable hides the method of the same name, so the call needs `this->`.
    const QString role = this->role(groupId, userId);
    if (role == QLatin1String("creator"))
        return true;
    // Only a JSON true counts; 1 or "true" in the member's object gives no right.
    const bool given = group->members.value(userId).value(right) == QJsonValue(true);
    if (role == QLatin1String("admin"))
        return right != QLatin1String("can_manage_roles") || given;
    return given;
}

QString TestGroups::nameOf(qint64 userId) const
{
    const TestUser *user = m_server->accounts().find(userId);
    return user ? user->username : QString();
}

// An actor id of 0 is logged as a null name. A target id takes precedence over `targetName`, and
// with neither the entry has no "target_name".
void TestGroups::log(
    qint64 groupId, const QString &actionType, qint64 actorId, qint64 targetId, const QString &targetName)
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end())
        return;
    // Names are stored as text at this moment, so a later rename or removal of the account leaves
    // old entries as they were.
    QJsonObject entry {
        { QStringLiteral("action_type"), actionType },
        { QStringLiteral("actor_name"), actorId ? QJsonValue(nameOf(actorId)) : QJsonValue() },
        { QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
    };
    if (targetId)
        entry.insert(QStringLiteral("target_name"), nameOf(targetId));
    else if (!targetName.isEmpty())
        entry.insert(QStringLiteral("target_name"), targetName);
    it->auditLog.append(entry);
}

// The record stays in the table so that its audit log and other data can still be read through
// find.
void TestGroups::remove(qint64 groupId)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end()) {
        it->members.clear();
        it->deleted = true;
    }
}

qint64 TestGroups::byHandle(const QString &handle) const
{
    // New groups have an empty handle, so without this check an empty search would match one of
    // them.
    if (handle.isEmpty())
        return 0;
    for (const Group &group : m_groups) {
        // The comparison is exact, including case.
        if (!group.deleted && group.fields.value(QLatin1String("group_handle")).toString() == handle)
            return group.id;
    }
    return 0;
}

bool TestGroups::isMember(qint64 groupId, qint64 userId) const
{
    const Group *group = find(groupId);
    return group && group->members.contains(userId);
}

QList<qint64> TestGroups::memberIds(qint64 groupId) const
{
    const Group *group = find(groupId);
    return group ? group->members.keys() : QList<qint64>();
}

void TestGroups::setChannel(qint64 groupId, bool isChannel)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->isChannel = isChannel;
}

// Membership is not required. Setting a role for the creator has no effect on what role() answers,
// as that looks at creatorId first.
void TestGroups::setRole(qint64 groupId, qint64 userId, const QString &role)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->roles.insert(userId, role);
}

// Anyone without a set role is a "member", even a user outside the group or an unknown group id.
// The answer therefore proves no membership, which hasRight and mayPost check first.
QString TestGroups::role(qint64 groupId, qint64 userId) const
{
    const Group *group = find(groupId);
    if (group && group->creatorId == userId)
        return QStringLiteral("creator");
    return group ? group->roles.value(userId, QStringLiteral("member")) : QStringLiteral("member");
}

// In a channel any role other than "member" may post; in an ordinary group every member may. Mutes
// are not considered here, so isMuted has to be asked separately.
bool TestGroups::mayPost(qint64 groupId, qint64 userId) const
{
    const Group *group = find(groupId);
    if (!group || !group->members.contains(userId))
        return false;
    return !group->isChannel || role(groupId, userId) != QLatin1String("member");
}

std::optional<QJsonObject> TestGroups::publicRecord(qint64 groupId) const
{
    const Group *group = find(groupId);
    if (!group || group->deleted)
        return std::nullopt;
    // The fixed keys are inserted after the settings, so a setting named "id", "name" or
    // "is_channel" cannot replace the real value.
    QJsonObject record = group->fields;
    record.insert(QStringLiteral("id"), group->id);
    record.insert(QStringLiteral("name"), group->name);
    record.insert(QStringLiteral("is_channel"), group->isChannel);
    return record;
}

qint64 TestGroups::byInviteCode(const QString &code) const
{
    for (const Group &group : m_groups) {
        if (!group.deleted && !code.isEmpty() && group.inviteCode == code)
            return group.id;
    }
    return 0;
}

// Unlike fileRequest, this tells a new request from a repeated one: false means that one was
// already waiting.
bool TestGroups::fileJoinRequest(qint64 groupId, qint64 userId)
{
    if (hasJoinRequest(groupId, userId))
        return false;
    fileRequest(groupId, userId);
    return true;
}

bool TestGroups::hasJoinRequest(qint64 groupId, qint64 userId) const
{
    // value() gives an empty list for a group without requests and, unlike indexing, adds no entry
    // for it.
    for (const auto &[requestId, requester] : m_requests.value(groupId)) {
        if (requester == userId)
            return true;
    }
    return false;
}

// Deleting a role also takes it from the members who hold it. Only their three custom role fields
// go; rights set on the member stay.
bool TestGroups::deleteRole(qint64 groupId, qint64 roleId)
{
    auto it = m_groups.find(groupId);
    if (it == m_groups.end())
        return false;
    for (qsizetype i = 0; i < it->customRoles.size(); ++i) {
        if (it->customRoles.at(i).toObject().value(QLatin1String("id")).toInteger() != roleId)
            continue;
        it->customRoles.removeAt(i);
        for (QJsonObject &member : it->members) {
            // A member without a custom role reads as -1, which differs from the ids given by
            // addRole as long as those are not negative.
            if (member.value(QLatin1String("custom_role_id")).toInteger(-1) != roleId)
                continue;
            for (const char *key : { "custom_role_id", "custom_role_name", "custom_role_color" })
                member.remove(QLatin1String(key));
        }
        // Leaving here matters because removeAt has shifted the roles that follow.
        return true;
    }
    return false;
}

// --- member administration ---

void TestGroups::mute(qint64 groupId, qint64 userId, qint64 untilMs)
{
    // A later call replaces the earlier end time, so passing 0 or a past time lifts the mute.
    m_mutedUntil.insert({ groupId, userId }, untilMs);
}

bool TestGroups::isMuted(qint64 groupId, qint64 userId) const
{
    // Mutes run out by comparison and are not erased. With an end of 5000 the user is muted at
    // 4999 and free at 5000.
    return m_mutedUntil.value({ groupId, userId }, 0) > QDateTime::currentMSecsSinceEpoch();
}

// Filing twice gives the id of the request already waiting. The counter is shared by all groups,
// so a request id is not repeated in another group.
qint64 TestGroups::fileRequest(qint64 groupId, qint64 userId)
{
    QList<QPair<qint64, qint64>> &requests = m_requests[groupId];
    for (const auto &[requestId, requester] : std::as_const(requests)) {
        if (requester == userId)
            return requestId;
    }
    const qint64 requestId = m_nextRequestId++;
    requests.append({ requestId, userId });
    return requestId;
}

// Requests come in the order they were filed. One whose account has been removed is still listed,
// with null for the name and avatar.
QJsonArray TestGroups::joinRequests(qint64 groupId) const
{
    QJsonArray list;
    for (const auto &[requestId, userId] : m_requests.value(groupId)) {
        const TestUser *user = m_server->accounts().find(userId);
        list.append(QJsonObject {
            { QStringLiteral("request_id"), requestId },
            { QStringLiteral("user_id"), userId },
            { QStringLiteral("username"), user ? QJsonValue(user->username) : QJsonValue() },
            { QStringLiteral("avatar_url"), user ? user->profile.value(QLatin1String("avatar_url")) : QJsonValue() },
        });
    }
    return list;
}

// Removes the request and returns who filed it, so it cannot be answered twice. Making that user a
// member is left to the caller; 0 means there is no such request in this group.
qint64 TestGroups::takeRequest(qint64 groupId, qint64 requestId)
{
    QList<QPair<qint64, qint64>> &requests = m_requests[groupId];
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (requests.at(i).first == requestId)
            return requests.takeAt(i).second;
    }
    return 0;
}

// The entry is stored exactly as given, whatever its JSON type, whereas log builds one with the
// usual keys.
void TestGroups::addAuditEntry(qint64 groupId, const QJsonValue &entry)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->auditLog.append(entry);
}
