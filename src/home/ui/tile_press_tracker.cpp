/*
 * Follows a left press through the viewport's events and a timer: eventFilter records the row,
 * then a move, a release or held() settles what the press was. The pressed index is the state they
 * share, and while it is invalid neither signal is sent.
 */
#include "home/ui/tile_press_tracker.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/ui/widgets/haptics.h"

#include <QAbstractItemView>
#include <QMouseEvent>

TilePressTracker::TilePressTracker(
    QAbstractItemView &view, Clock &clock, std::function<bool(const QModelIndex &)> hasMenu)
    : QObject(&view)
    , m_view(view)
    , m_viewport(view.viewport())
    , m_hasMenu(std::move(hasMenu))
    , m_timer(clock.createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, &TilePressTracker::held);
    view.viewport()->installEventFilter(this);
}

bool TilePressTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressPos = mouse->position().toPoint();
        // Empty space gives an invalid index, so no timer starts. The index is persistent: it
        // follows its row when the model moves it and turns invalid when the row is removed.
        m_pressed = m_view.indexAt(m_pressPos);
        m_longPressed = false;
        if (m_pressed.isValid())
            m_timer->start(kLongPressMs);
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The distance is the sum of both axes: 6 across and 5 down make 11 and end the press,
        // while exactly 10 does not.
        if (m_pressed.isValid() && (mouse->position().toPoint() - m_pressPos).manhattanLength() > kSlopPx) {
            m_timer->stop();
            m_pressed = QPersistentModelIndex();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_timer->stop();
        // The member is cleared before the signal goes out, so a slot that re-enters the event
        // loop finds no press pending.
        const QPersistentModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
        if (!pressed.isValid() || m_longPressed || m_view.indexAt(mouse->position().toPoint()) != pressed)
            break;
        detach(hapticConfirm(), QStringLiteral("ChatTile: haptic"));
        Q_EMIT tapped(pressed);
        break;
    }
    default:
        break;
    }
    return false;
}

void TilePressTracker::held()
{
    // A row without a menu leaves the flag unset, so even a late release on it is still a tap.
    if (!m_pressed.isValid() || !m_hasMenu(m_pressed))
        return;
    // Set before the signal, so a release that arrives while a slot is running is not taken for a
    // tap.
    m_longPressed = true;
    Q_EMIT longPressed(m_pressed);
}
