#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

class TestServer;

// The messages that POST "/send_message" accepted, in order, with the ids the
// server gave them (from 1 up).
class TestMessages : public QObject
{
    Q_OBJECT
public:
    explicit TestMessages(TestServer *server);

    // The one of this server.
    static TestMessages &of(TestServer &server);

    // Stores the record under the next id and returns it with that id.
    QJsonObject add(QJsonObject record);
    const QList<QJsonObject> &all() const { return m_messages; }
    QList<QJsonObject> ofGroup(qint64 groupId) const;
    // The one-to-one messages between two users (both the same: the chat
    // with oneself), in order.
    QList<QJsonObject> between(qint64 userA, qint64 userB) const;
    // The stored record, to read or change in place; nullptr when unknown.
    QJsonObject *find(qint64 id);
    // Removes the messages the predicate picks; returns their ids.
    QList<qint64> removeIf(const std::function<bool(const QJsonObject &)> &pick);

private:
    QList<QJsonObject> m_messages;
    qint64 m_nextId = 1;
};
