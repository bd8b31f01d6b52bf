#pragma once

#include <QObject>

#include <chrono>

// One timer of a Clock: fires timeout() once the interval has passed on that
// clock (single-shot), or every interval until stopped. Made by
// Clock::createTimer, so that tests move it with their fake clock.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

    // (Re)starts: a start replaces the one pending.
    virtual void start(std::chrono::milliseconds interval) = 0;
    void start(int ms) { start(std::chrono::milliseconds(ms)); }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void timeout();

protected:
    explicit ClockTimer(QObject *parent)
        : QObject(parent)
    { }

private:
    bool m_singleShot = true;
};
