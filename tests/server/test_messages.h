#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class TestServer;

// The messages that POST "/send_message" accepted, in order, with the ids the
// server gave them (from 1 up), and the scheduled ones it keeps until their
// moment.
//
// The server's clock is the machine's, moved on by advanceClock(): a test
// delivers a message scheduled minutes ahead at once, while a local run sees
// it arrive at its moment.
class TestMessages : public QObject
{
    Q_OBJECT
public:
    using Delivery = std::function<void(QJsonObject record)>;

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

    // --- scheduled messages ---
    QDateTime now() const;
    // Keeps `record` (no id yet) until the server's clock reaches `due`, then
    // hands it to `deliver`; at once when that moment has passed.
    void hold(const QDateTime &due, QJsonObject record, Delivery deliver);
    // The records held, soonest first.
    QList<QJsonObject> held() const;
    // Moves the server's clock on and delivers what has come due.
    void advanceClock(qint64 ms);

private:
    struct Held
    {
        QDateTime due;
        QJsonObject record;
        Delivery deliver;
    };

    void deliverDue();
    void armTimer();

    QList<QJsonObject> m_messages;
    qint64 m_nextId = 1;
    QList<Held> m_held;
    qint64 m_clockOffsetMs = 0;
    QTimer m_dueTimer;
};
