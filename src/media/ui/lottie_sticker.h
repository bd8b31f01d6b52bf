#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class Clock;
class ClockTimer;
class FileCache;
class LottieAnimation;

// An animated sticker in a painted view. Its JSON comes through the file
// cache; frames are drawn with rlottie at the size they are shown at.
//
// It animates only while it is seen: the view calls painted() whenever it
// draws the sticker, and a frame tick that finds no drawing since the last
// one (the row scrolled away, the window hid) stops the ticks until the
// next drawing starts them again. changed() asks the view to draw anew.
class LottieSticker : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };
    // Ticks faster than this are not worth their drawing.
    static constexpr int kMinTickMs = 16;

    LottieSticker(FileCache &files, Clock &clock, QString url, QObject *parent = nullptr);
    ~LottieSticker() override;

    QString url() const { return m_url; }
    State state() const { return m_state; }
    bool isAnimating() const;
    int frameIndex() const { return m_frame; }

    // The current frame at that size (device pixels); null unless ready.
    QImage frame(QSize size);
    // The view drew the sticker just now.
    void painted();
    // Takes the JSON directly (the loader's second half; tests feed junk).
    void setJson(const QByteArray &json);

Q_SIGNALS:
    void changed();

private:
    void load();
    void tick();

    FileCache &m_files;
    Clock &m_clock;
    QString m_url;
    State m_state = State::Loading;
    std::unique_ptr<LottieAnimation> m_animation;
    ClockTimer *m_timer;
    qint64 m_startedMs = 0;
    int m_frame = 0;
    bool m_paintedSinceTick = false;
    QImage m_rendered;
    int m_renderedFrame = -1;
};
