#include "test_messages.h"

#include "test_server.h"

TestMessages::TestMessages(TestServer *server)
    : QObject(server)
{ }

TestMessages &TestMessages::of(TestServer &server)
{
    TestMessages *messages = server.findChild<TestMessages *>(QString(), Qt::FindDirectChildrenOnly);
    if (!messages)
        messages = new TestMessages(&server);
    return *messages;
}

QJsonObject TestMessages::add(QJsonObject record)
{
    record.insert(QStringLiteral("id"), m_nextId++);
    m_messages.append(record);
    return record;
}

QList<QJsonObject> TestMessages::ofGroup(qint64 groupId) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &message : m_messages) {
        const QJsonValue group = message.value(QLatin1String("group_id"));
        if (group.isDouble() && qint64(group.toDouble()) == groupId)
            out.append(message);
    }
    return out;
}
