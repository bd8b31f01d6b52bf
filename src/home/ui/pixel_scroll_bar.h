#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints on a new value only when what it shows moved:
// its handle by at least a pixel, or the value reached or left an end. Over
// a long list one step of the view moves the handle by a fraction of a
// pixel, yet a plain scroll bar repaints itself, and every widget beneath
// it, on each step.
class PixelScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit PixelScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shown
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;

        bool operator==(const Shown &) const = default;
    };

    Shown shownNow() const;

    // What the last paint drew; nullopt-like while nothing was painted.
    Shown m_painted;
    bool m_hasPainted = false;
};
