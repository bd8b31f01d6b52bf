#pragma once

#include <QImage>
#include <QWidget>

class ProgressRing;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QToolButton;
class QVideoFrame;
class QVideoSink;

// A full-screen page on black that plays the video at its address. Until the
// video has loaded it shows a white progress ring and "Загрузка видео...";
// when the video cannot be played, an error icon, "Ошибка загрузки видео",
// "Не удалось воспроизвести медиа-файл" and "Повторить", which loads it
// again. A click or Space pauses and resumes. The round close button at the
// top left and Escape close it; leaving the page releases the player.
//
// Frames are drawn by the page itself from a video sink, so it plays the
// same with any window system (also offscreen).
class VideoPlayerScreen : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Playing, Failed };

    explicit VideoPlayerScreen(QString url, QWidget *parent = nullptr);
    ~VideoPlayerScreen() override;

    QString url() const { return m_url; }
    State state() const { return m_state; }
    bool isPaused() const;
    // The last picture the video gave; null before the first.
    QImage currentFrame() const { return m_frame; }
    void togglePause();
    void retry();

Q_SIGNALS:
    void stateChanged(VideoPlayerScreen::State state);
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void release();
    void setState(State state);
    void onFrame(const QVideoFrame &frame);
    void close();

    QString m_url;
    State m_state = State::Loading;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QImage m_frame;
    ProgressRing *m_ring;
    QLabel *m_loadingText;
    QWidget *m_errorBox;
    QToolButton *m_close;
};
