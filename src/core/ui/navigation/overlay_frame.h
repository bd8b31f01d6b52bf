#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The surface a dialog or a bottom sheet sits on.
class OverlayFrame : public QWidget
{
public:
    // The strip above a sheet's content, where its handle is drawn.
    static constexpr int kHandleStripHeight = 36;

    OverlayFrame(QWidget *content, bool sheet, QWidget *parent);

    // Lets the handle strip be dragged: `moved` gets how far the pointer has
    // travelled down since the press that began the drag (negative: up).
    void setDragHandler(std::function<void()> started, std::function<void(int dy)> moved);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_sheet;
    std::function<void()> m_dragStarted;
    std::function<void(int)> m_dragMoved;
    // Global y of the press that began the drag; nullopt while none runs.
    std::optional<int> m_dragFrom;
};
