#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Timed waits whose length matters to a screen (the splash's minimum time).
// The client waits on the real clock; tests hand in a clock they advance.
class DelayClock
{
public:
    virtual ~DelayClock() = default;

    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;

    // The real clock, shared by everyone who does not bring their own.
    static DelayClock &system();
};
