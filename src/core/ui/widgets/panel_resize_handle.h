#pragma once

#include "core/ui/widgets/panel_resize_handle_view.h"

#include <QWidget>

class QVariantAnimation;

// One draggable divider of the desktop split view: an 8 px strip with a thin
// bar that widens and takes the primary colour under the pointer.
class PanelResizeHandle : public QWidget
{
    Q_OBJECT
public:
    PanelResizeHandle(bool isLeft, AppSettingsProvider &settings, QWidget *parent = nullptr);

    const PanelResizeHandleView &view() const { return m_view; }
    double barWidth() const { return m_barWidth; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    PanelResizeHandleView m_view;
    double m_barWidth = 1.0;
    bool m_dragging = false;
    double m_lastX = 0;
    QVariantAnimation *m_animation;
};
