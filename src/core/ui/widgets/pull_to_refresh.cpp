/*
 * Watches the scroll area's viewport through an event filter and turns wheel turns or a
 * left-button drag at the top into one refresh. Both gestures end in trigger(), which marks the
 * refresh as running, shows the ring and starts the refresh() coroutine; that clears the mark and
 * hides the ring once the action completes. While m_refreshing is set, drags no longer move or
 * hide the ring and further triggers are ignored.
 */
#include "core/ui/widgets/pull_to_refresh.h"

#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/progress_ring.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
// Movement below this is a click, not a pull.
constexpr int kSlop = 8;
constexpr int kRingSize = 28;
} // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, Clock &clock, Action action)
    : QObject(area)
    , m_clock(clock)
    , m_area(area)
    , m_action(std::move(action))
    , m_ring(new ProgressRing(kRingSize, area))
{
    m_ring->setObjectName(QStringLiteral("pullToRefreshRing"));
    m_ring->setColor(AppTheme::current().scheme().primary);
    m_ring->hide();
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    // A refresh() still waiting for its action sees this through its guard and returns without
    // touching the members.
    m_lifetime.end();
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // Only input is read: other events (the area's own teardown among them)
    // pass untouched, without a look at the area.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int up = wheel->angleDelta().y();
        if (up <= 0 || !atTop()) {
            m_wheelPull = 0;
            return false;
        }
        const qint64 now = m_clock.nowMs();
        // Only turns in quick succession add up: 120 and another 120 within 600 ms reach 240 and
        // trigger, while after a longer pause the second counts as the first. The event is passed
        // on either way.
        if (!m_lastWheelMs || now - *m_lastWheelMs > kWheelPauseMs)
            m_wheelPull = 0;
        m_lastWheelMs = now;
        m_wheelPull += up;
        if (m_wheelPull >= kWheelDistance) {
            m_wheelPull = 0;
            trigger();
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Each press starts the gesture afresh; a press with another button, or away from the top,
        // leaves later moves and the release to the list.
        m_dragging = mouse->button() == Qt::LeftButton && atTop();
        m_pulling = false;
        m_pressAt = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int pulled = mouse->position().toPoint().y() - m_pressAt.y();
        // Once set, this holds until the release or the next press, so dragging back up moves the
        // ring back instead of handing the moves to the list.
        if (!m_pulling && pulled > kSlop)
            m_pulling = true;
        if (!m_pulling)
            return false;
        if (!m_refreshing)
            placeRing(std::max(0, pulled));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        if (!m_pulling)
            return false;
        m_pulling = false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->position().toPoint().y() - m_pressAt.y() >= kDragDistance)
            trigger();
        else if (!m_refreshing)
            m_ring->hide();
        // The list never sees the release, so the pull is not a click on a row.
        return true;
    }
    default:
        return false;
    }
}

void PullToRefresh::placeRing(int pulled)
{
    // The ring follows at a third of the drag and stops at the trigger distance: 30 px pulled
    // gives y = 18, and 72 or more gives y = 32.
    const int travel = std::min(pulled, kDragDistance);
    m_ring->move((m_area->width() - kRingSize) / 2, 8 + travel / 3);
    m_ring->show();
    m_ring->raise();
}

void PullToRefresh::trigger()
{
    if (m_refreshing)
        return;
    // Must be set before refresh() is called: with an empty action the coroutine runs to its end
    // inside that call and clears the flag again.
    m_refreshing = true;
    placeRing(0);
    Q_EMIT refreshStarted();
    detach(refresh(), QStringLiteral("PullToRefresh: refresh"));
}

QCoro::Task<void> PullToRefresh::refresh()
{
    // Taken before the first suspension, because after co_await this object may be gone and only
    // the guard, kept in the coroutine frame, can be asked.
    const LifeGuard guard = m_lifetime.guard();
    if (m_action)
        co_await m_action();
    if (!guard.alive())
        co_return;
    m_refreshing = false;
    m_ring->hide();
    Q_EMIT refreshFinished();
}
