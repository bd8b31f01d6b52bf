#pragma once

#include "conversation/ui/bubbles/message_bubble.h"

#include <QWidget>

class QTimer;

// A stand-in for the message list's row delegate: shows one bubble across its
// width, at the bubble's height, paints it and hands it the real mouse events
// of its row. Tests click it with QTest and grab it for screenshots. An
// animating bubble gets a frame every kFrameMs while it is shown.
class BubbleHostWidget : public QWidget, public BubbleHost
{
public:
    static constexpr int kFrameMs = 33;

    // Does not own the bubble.
    explicit BubbleHostWidget(MessageBubble *bubble, int width = 600, QWidget *parent = nullptr);

    MessageBubble &bubble() const { return *m_bubble; }
    void setBubble(MessageBubble *bubble);
    // The centre of the first control of this kind, or (-1, -1).
    QPoint centreOf(BubbleControl::Kind kind, int nth = 0) const;
    // Every inner control at the current width, found by scanning the row.
    QList<BubbleControl> controls() const;
    int paints() const { return m_paints; }

    QWidget *hostWidget() override { return this; }
    void repaintBubble() override { update(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void route(QMouseEvent *event);

    MessageBubble *m_bubble;
    int m_paints = 0;
    QTimer *m_frames;
};
