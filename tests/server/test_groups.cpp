#include "server/test_groups.h"

#include "server/test_server.h"

TestGroups::TestGroups(TestServer *server)
    : QObject(server)
{ }

TestGroups &TestGroups::of(TestServer &server)
{
    TestGroups *groups = server.findChild<TestGroups *>(QString(), Qt::FindDirectChildrenOnly);
    if (!groups)
        groups = new TestGroups(&server);
    return *groups;
}

qint64 TestGroups::create(qint64 creatorId, const QString &name, const QList<qint64> &members)
{
    Group group;
    group.id = m_nextId++;
    group.name = name;
    group.creatorId = creatorId;
    group.members.insert(creatorId, QJsonObject());
    for (qint64 member : members)
        group.members.insert(member, QJsonObject());
    m_groups.insert(group.id, group);
    return group.id;
}

void TestGroups::addMember(qint64 groupId, qint64 userId, const QJsonObject &rights)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->members.insert(userId, rights);
}

void TestGroups::removeMember(qint64 groupId, qint64 userId)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->members.remove(userId);
}

const TestGroups::Group *TestGroups::find(qint64 groupId) const
{
    const auto it = m_groups.constFind(groupId);
    return it == m_groups.constEnd() ? nullptr : &*it;
}

void TestGroups::setFields(qint64 groupId, const QJsonObject &fields)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->fields = fields;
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

void TestGroups::setRole(qint64 groupId, qint64 userId, const QString &role)
{
    if (auto it = m_groups.find(groupId); it != m_groups.end())
        it->roles.insert(userId, role);
}

QString TestGroups::role(qint64 groupId, qint64 userId) const
{
    const Group *group = find(groupId);
    if (group && group->creatorId == userId)
        return QStringLiteral("creator");
    return group ? group->roles.value(userId, QStringLiteral("member")) : QStringLiteral("member");
}

bool TestGroups::mayPost(qint64 groupId, qint64 userId) const
{
    const Group *group = find(groupId);
    if (!group || !group->members.contains(userId))
        return false;
    return !group->isChannel || role(groupId, userId) != QLatin1String("member");
}
