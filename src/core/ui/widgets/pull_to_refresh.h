#pragma once

#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class Clock;
class ProgressRing;
class QAbstractScrollArea;

// Pull-to-refresh on a scrolling list: pulling past its top, with the mouse
// (a drag down while the list is at its top, released far enough) or with
// the wheel (turned up past the top by two notches), runs the refresh
// action and shows a ring until it completes. It works on a list shorter
// than its view, too. A drag that pulled never reaches the list as a click.
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    PullToRefresh(QAbstractScrollArea *area, Clock &clock, Action action);
    ~PullToRefresh() override;

    bool isRefreshing() const { return m_refreshing; }

    // How far a drag must pull, in pixels, and how much wheel turn (in
    // eighths of a degree, 120 a notch) past the top starts a refresh.
    static constexpr int kDragDistance = 72;
    static constexpr int kWheelDistance = 240;
    // Wheel turns further apart than this (on the clock) start counting again.
    static constexpr int kWheelPauseMs = 600;

Q_SIGNALS:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void trigger();
    QCoro::Task<void> refresh();
    void placeRing(int pulled);

    Clock &m_clock;
    QAbstractScrollArea *m_area;
    QObject *m_viewport;
    Action m_action;
    ProgressRing *m_ring;
    bool m_refreshing = false;
    bool m_dragging = false;
    bool m_pulling = false;
    QPoint m_pressAt;
    int m_wheelPull = 0;
    std::optional<qint64> m_lastWheelMs;
    Lifetime m_lifetime;
};
