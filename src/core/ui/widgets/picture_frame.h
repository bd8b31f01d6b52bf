#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QWidget>

// A still picture of how something looked, painted at an opacity while a
// transition takes it away. Clicks go through it.
class PictureFrame : public QWidget
{
public:
    PictureFrame(const QPixmap &picture, QWidget *parent);

    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

// Lays the picture over the whole of parent and fades it out, then deletes it.
void fadeOutPicture(const QPixmap &picture, QWidget *parent, int durationMs, QEasingCurve::Type curve);
