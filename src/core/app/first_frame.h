#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class Clock;
class ClockTimer;

// The moment the client's window first reaches the screen. Work that would
// only delay it (preference writes that wait for the disk) is handed here
// and runs once the frame is out; should no frame come (a window that is
// never exposed), it runs kLatestMs after the first work was handed over.
class FirstFrame : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLatestMs = 5000;

    // latestMs: how long work waits, on `clock`, for a frame that does not come.
    explicit FirstFrame(Clock &clock, QObject *parent = nullptr, int latestMs = kLatestMs);
    ~FirstFrame() override;

    // Runs work on receiver's thread after the event that painted the first
    // frame, in the order handed over; once the frame is out, after the
    // current event. Dropped when receiver is gone by then.
    void after(QObject *receiver, std::function<void()> work);
    // Called by the shell when its window has painted its first frame.
    void markPainted();

private:
    struct Pending
    {
        QPointer<QObject> receiver;
        std::function<void()> work;
    };

    void release();
    static void post(const Pending &pending);

    std::vector<Pending> m_pending;
    Clock &m_clock;
    ClockTimer *m_latest = nullptr;
    int m_latestMs;
    bool m_released = false;
};
