#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

#include <functional>

class Clock;
class ClockTimer;
class QAbstractItemView;

// Taps and long presses on the rows of a list, read from its viewport: a
// press and release on the same row is a tap (with the feedback of
// hapticConfirm); a press held still for half a second is a long press on
// a row that has a menu, and then no tap follows. A press that moves is a
// drag (a scroll or a pull), neither. There is no action on a secondary
// click. The view sees every event as well. The hold is timed on the given
// clock.
class TilePressTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kSlopPx = 10;

    TilePressTracker(QAbstractItemView &view, Clock &clock, std::function<bool(const QModelIndex &)> hasMenu);

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void longPressed(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void held();

    QAbstractItemView &m_view;
    // Kept apart from the view: the viewport still gets events while the
    // view is being destroyed around it.
    QObject *m_viewport;
    std::function<bool(const QModelIndex &)> m_hasMenu;
    ClockTimer *m_timer;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    bool m_longPressed = false;
};
