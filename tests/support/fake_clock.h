#pragma once

#include "core/async/clock.h"

#include <QList>
#include <QPointer>

class FakeTimer;

// A clock that moves only when the test advances it. Timers due within an
// advance fire in the order of their due times, each with now() at its due
// time; what they start on the way fires in the same advance when due.
class FakeClock final : public Clock
{
    Q_OBJECT
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    ClockTimer *createTimer(QObject *parent) override;

    void advance(qint64 ms);
    void setNow(QDateTime now) { m_now = std::move(now); }
    // Timers running now (a sleep counts as one).
    int waiting() const;

    // Every interval a timer was started with, in order.
    QList<qint64> requested;

private:
    friend class FakeTimer;
    QDateTime m_now;
    QList<QPointer<FakeTimer>> m_timers;
};
