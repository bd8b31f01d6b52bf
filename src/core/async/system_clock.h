#pragma once

#include "core/async/clock.h"

// The machine's clock and Qt's timers.
class SystemClock final : public Clock
{
    Q_OBJECT
public:
    using Clock::Clock;

    QDateTime now() const override;
    ClockTimer *createTimer(QObject *parent) override;
};
