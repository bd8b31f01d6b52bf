#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace rlottie {
class Animation;
}

// A Lottie animation (an animated sticker) read from its JSON and drawn
// frame by frame with rlottie. The JSON is checked before rlottie sees it
// (an object with a positive size, frame rate and frame range, and a list
// of layers), so that damaged or hostile files end as "no animation"
// instead of reaching the renderer.
class LottieAnimation
{
public:
    // Files larger than this are not animations a chat sends.
    static constexpr qsizetype kMaxJsonBytes = 4 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;

    // None for anything that is not a usable animation.
    static std::unique_ptr<LottieAnimation> fromJson(const QByteArray &json);
    ~LottieAnimation();

    QSize size() const { return m_size; }
    int frameCount() const { return m_frameCount; }
    double frameRate() const { return m_frameRate; }
    qint64 durationMs() const;
    // The frame to show `elapsedMs` after the start, looping.
    int frameAt(qint64 elapsedMs) const;
    // One frame drawn to fit `size` (keeping its shape), premultiplied ARGB.
    QImage render(int frame, QSize size) const;

private:
    LottieAnimation() = default;

    std::unique_ptr<rlottie::Animation> m_animation;
    QSize m_size;
    int m_frameCount = 0;
    double m_frameRate = 0;
};
