#pragma once

#include <QObject>

// What the conversation knows of its message list's scrolling. The list is
// shown reversed: offset 0 is the newest end, maxExtent() the oldest end.
// The list view reports its position here and carries out the jumps asked
// for through the signals; without a view (in tests) the position is set by
// hand.
class ChatScrollController : public QObject
{
    Q_OBJECT
public:
    explicit ChatScrollController(QObject *parent = nullptr);
    ~ChatScrollController() override;

    bool hasPosition() const { return m_hasPosition; }
    double offset() const { return m_offset; }
    double maxExtent() const { return m_maxExtent; }

    // The view's position after each scroll or layout change.
    void setPosition(double offset, double maxExtent);
    // The view went away.
    void clearPosition();

    // Without animation, to the newest end.
    void jumpToNewest();
    // Brings the item at this index of the reversed list to the middle of the
    // viewport over `durationMs`.
    void scrollToIndex(int index, int durationMs);

Q_SIGNALS:
    void positionChanged();
    void jumpToNewestRequested();
    void scrollToIndexRequested(int index, int durationMs);

private:
    bool m_hasPosition = false;
    double m_offset = 0;
    double m_maxExtent = 0;
};
