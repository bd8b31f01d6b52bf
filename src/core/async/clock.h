#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>

class ClockTimer;

// The one source of time of the client: every timer and every "now" comes
// from the context's clock, so that tests run them on a fake clock they move
// by hand. (Widget animations are drawing, not timing, and use Qt's own.)
class Clock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The current time, in UTC.
    virtual QDateTime now() const = 0;
    // A timer on this clock, single-shot until told otherwise.
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Ends once `duration` has passed on this clock, or sooner when the
    // clock ends its sleeps or goes.
    QCoro::Task<void> sleep(std::chrono::milliseconds duration);
    // Ends every sleep now. The context calls it before its services go, so
    // that no waiting coroutine is left suspended (and leaked) at the end.
    void endSleeps();
};
