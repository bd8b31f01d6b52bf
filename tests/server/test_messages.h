#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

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

private:
    QList<QJsonObject> m_messages;
    qint64 m_nextId = 1;
};
