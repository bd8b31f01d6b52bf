#pragma once

#include <QImage>
#include <QWidget>

class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// A video played on black, fitted to the widget, with a white spinner until
// its first picture; the one-time viewer shows its video in one. The stream
// is played as it arrives: nothing of it is written to disk. Frames come
// from a video sink and are drawn here, so it plays offscreen too.
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    explicit VideoSurface(QString url, QWidget *parent = nullptr);
    ~VideoSurface() override;

    bool hasPicture() const { return !m_frame.isNull(); }
    bool hasFailed() const { return m_failed; }
    // Stops and lets the player go (the viewer closed).
    void release();

Q_SIGNALS:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFrame(const QVideoFrame &frame);

    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QImage m_frame;
    bool m_failed = false;
};
