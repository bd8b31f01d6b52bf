#include "server/test_messages.h"

#include "server/test_server.h"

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

QList<QJsonObject> TestMessages::between(qint64 userA, qint64 userB) const
{
    const auto idOf = [](const QJsonObject &message, const char *key) {
        const QJsonValue value = message.value(QLatin1String(key));
        return value.isDouble() ? qint64(value.toDouble()) : qint64(0);
    };
    QList<QJsonObject> out;
    for (const QJsonObject &message : m_messages) {
        const QJsonValue group = message.value(QLatin1String("group_id"));
        if (!group.isNull() && !group.isUndefined())
            continue;
        const qint64 sender = idOf(message, "sender_id");
        const qint64 receiver = idOf(message, "receiver_id");
        if ((sender == userA && receiver == userB) || (sender == userB && receiver == userA))
            out.append(message);
    }
    return out;
}

QJsonObject *TestMessages::find(qint64 id)
{
    for (QJsonObject &message : m_messages) {
        if (qint64(message.value(QLatin1String("id")).toDouble()) == id)
            return &message;
    }
    return nullptr;
}

QList<qint64> TestMessages::removeIf(const std::function<bool(const QJsonObject &)> &pick)
{
    QList<qint64> removed;
    m_messages.removeIf([&](const QJsonObject &message) {
        if (!pick(message))
            return false;
        removed.append(qint64(message.value(QLatin1String("id")).toDouble()));
        return true;
    });
    return removed;
}
