/*
 * A fixed-size QWidget whose animation and colour setter only store state and request a repaint.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator; it animates only while shown.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(double size = 20, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_size;
    // Invalid until setColor() is given a colour; painting then falls back to the theme's primary.
    QColor m_color;
    double m_phase = 0;
    QVariantAnimation *m_animation;
};
