#pragma once

#include "conversation/ui/bubbles/message_bubble.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

class ChatScrollController;
class Clock;
class ClockTimer;
class MessageListDelegate;
class QTimer;
class QVariantAnimation;

// The list of message rows, oldest at the top. It reports its position to
// the conversation's scroll controller, reversed as the conversation counts
// it (offset 0 is the newest end), and carries out the controller's jumps.
// Rows added or removed above the viewport leave the row under it where it
// was; at the newest end it stays at the newest end. Mouse input goes to the
// bubble under the pointer first (its inner controls before its own tap),
// with press and hold after the platform's interval on the given clock.
class MessageListRows : public QListView, public BubbleHost
{
    Q_OBJECT
public:
    MessageListRows(
        MessageListDelegate &delegate, ChatScrollController &scroll, Clock &clock, QWidget *parent = nullptr);
    ~MessageListRows() override;

    // Reversed offsets: 0 at the newest end, extent() at the oldest.
    double offset() const;
    double extent() const;
    // Animated scrolls to a row's centre take this long at most (tests: 0).
    void setScrollAnimationsEnabled(bool enabled) { m_animate = enabled; }
    // The row under a point of the viewport and the point in its row; -1 when none.
    int rowAt(QPoint viewportPos, QPoint *inRow = nullptr) const;
    // The rows whose message shows whole in the viewport, or fills at least
    // half of it (one taller than that): the ones the user has in view.
    QList<int> rowsInView() const;
    // The check box's toggle (selection mode); set by the list.
    std::function<void(int row)> onCheckBox;

    QWidget *hostWidget() override { return this; }
    void repaintBubble() override;

    void doItemsLayout() override;

Q_SIGNALS:
    // A scroll by the user, by this many pixels (towards the oldest end > 0).
    void userScrolled(double delta);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reportPosition();
    // The layout, then the viewport put back where it was.
    void layoutKeepingView();
    // Measures the rows within a viewport of the one shown; true when a
    // height changed.
    bool measureAround();
    bool measureRows(int first, int last);
    // In idle time, the rows of the viewports next to those measureAround()
    // measures: a scroll of a whole viewport then lays out little or nothing
    // before it paints.
    void measureAhead();
    static constexpr int kViewportsAhead = 3;
    static constexpr int kIdleMeasureMs = 8;
    // Where the rows in the viewport are, top to bottom.
    QList<QRect> rowsInSight() const;
    // The first row that reaches into the viewport (rowCount() when none).
    int firstRowInSight() const;
    void rememberAnchor();
    void onRowChanged(const QModelIndex &index);
    void scrollToReversedIndex(int index, int durationMs);
    void jumpToNewest();
    bool route(QMouseEvent *event);
    void onHold();

    MessageListDelegate &m_delegate;
    QPointer<ChatScrollController> m_scroll;
    QVariantAnimation *m_scrollAnimation = nullptr;
    ClockTimer *m_holdTimer = nullptr;
    QTimer *m_idleMeasure = nullptr;
    bool m_measuringAhead = false;
    bool m_animate = true;
    bool m_restoring = false;
    bool m_inLayout = false;
    // What the viewport showed before the rows moved: stuck to the newest
    // end, or this row at this distance from the viewport's top.
    bool m_atNewest = true;
    QPersistentModelIndex m_anchor;
    qint64 m_anchorId = 0;
    int m_anchorTop = 0;
    // The row that took the press, and where.
    int m_pressedRow = -1;
    QPoint m_pressPos;
    bool m_held = false;
    int m_lastValue = 0;
};
