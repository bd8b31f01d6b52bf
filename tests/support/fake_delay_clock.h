#pragma once

#include "core/async/delay_clock.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>

// A clock that moves only when the test advances it.
class FakeDelayClock : public QObject, public DelayClock
{
    Q_OBJECT
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override
    {
        requested.append(duration.count());
        const qint64 due = m_now + duration.count();
        ++m_waiting;
        while (m_now < due)
            co_await qCoro(this, &FakeDelayClock::advanced);
        --m_waiting;
    }

    void advance(qint64 ms)
    {
        m_now += ms;
        emit advanced();
    }

    qint64 now() const { return m_now; }
    int waiting() const { return m_waiting; }

    // Every duration asked for, in order.
    QList<qint64> requested;

signals:
    void advanced();

private:
    qint64 m_now = 0;
    int m_waiting = 0;
};
