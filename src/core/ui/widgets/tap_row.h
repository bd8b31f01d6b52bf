#pragma once

#include <QWidget>

#include <functional>

// A list row that reacts to the pointer: it knows whether the pointer is over
// it and runs its tap action on a left-button release inside it (a press that
// leaves the row before the release is not a tap). Subclasses paint the row,
// usually with a hover wash when hovered() is true.
class TapRow : public QWidget
{
public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr);

    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};
