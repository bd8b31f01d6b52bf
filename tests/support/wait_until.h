#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>

// How long a test waits for what it expects before it calls it missing:
// far above any idle run, so that a busy machine only makes a test slower.
inline constexpr int kWaitMs = 10000;

// Turns the event loop until `condition` holds; false if it never did.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Turns the event loop until everything posted before the call (queued
// signals, deferred deletes, zero-time timers) has been delivered: a marker
// posted now is delivered after them. A check that a step started nothing
// runs after this, instead of after a guessed sleep.
inline bool waitForPosted(int timeoutMs = kWaitMs)
{
    QObject marker;
    bool delivered = false;
    QTimer::singleShot(0, &marker, [&delivered] { delivered = true; });
    return QTest::qWaitFor([&delivered] { return delivered; }, timeoutMs);
}
