/*
 * Stores posted messages as JSON records and keeps scheduled ones back until their time. Held
 * records sit in a list sorted by due time, with one timer set for the first of them. When the
 * timer fires, a record is held or the clock moves, deliverDue() hands over whatever has come due
 * and sets the timer again. A held record is not a stored one: its delivery function decides what
 * becomes of it.
 */
#include "server/test_messages.h"

#include "server/test_server.h"

#include <algorithm>

namespace {

// QTimer takes an int of milliseconds: a moment further off is reached in steps.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

} // namespace

TestMessages::TestMessages(TestServer *server)
    : QObject(server)
{
    // Single shot, because armTimer() works out a new wait after each round of deliveries.
    m_dueTimer.setSingleShot(true);
    connect(&m_dueTimer, &QTimer::timeout, this, &TestMessages::deliverDue);
}

TestMessages &TestMessages::of(TestServer &server)
{
    // Made on first use as a child of the server, so later calls find the same one and it goes
    // away with the server.
    TestMessages *messages = server.findChild<TestMessages *>(QString(), Qt::FindDirectChildrenOnly);
    if (!messages)
        messages = new TestMessages(&server);
    return *messages;
}

QJsonObject TestMessages::add(QJsonObject record)
{
    // Replaces any id the record brought along. The counter only grows, so removed ids are not
    // given out again.
    record.insert(QStringLiteral("id"), m_nextId++);
    m_messages.append(record);
    return record;
}

QList<QJsonObject> TestMessages::ofGroup(qint64 groupId) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &message : m_messages) {
        const QJsonValue group = message.value(QLatin1String("group_id"));
        // The type check matters: a missing or null group_id would otherwise convert to 0.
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

// The pointer leads into the list, so use it before the next add() or removeIf().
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

QDateTime TestMessages::now() const
{
    return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs);
}

void TestMessages::hold(const QDateTime &due, QJsonObject record, Delivery deliver)
{
    // After the ones due at the same moment: they were posted first.
    const auto at = std::upper_bound(
        m_held.begin(), m_held.end(), due, [](const QDateTime &d, const Held &h) { return d < h.due; });
    m_held.insert(at, Held { due, std::move(record), std::move(deliver) });
    // A moment already past is thus delivered before hold() returns.
    deliverDue();
}

QList<QJsonObject> TestMessages::held() const
{
    QList<QJsonObject> out;
    for (const Held &h : m_held)
        out.append(h.record);
    return out;
}

void TestMessages::advanceClock(qint64 ms)
{
    m_clockOffsetMs += ms;
    deliverDue();
}

void TestMessages::deliverDue()
{
    while (!m_held.isEmpty() && m_held.first().due <= now()) {
        // Taken off first: a delivery may hold or deliver others.
        Held due = m_held.takeFirst();
        due.deliver(std::move(due.record));
    }
    armTimer();
}

void TestMessages::armTimer()
{
    if (m_held.isEmpty()) {
        m_dueTimer.stop();
        return;
    }
    // An overdue record gives 0. One three hours off wakes the timer after one hour; deliverDue()
    // then finds nothing due and waits again.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(m_held.first().due), 0, kLongestWaitMs);
    m_dueTimer.start(int(wait));
}
