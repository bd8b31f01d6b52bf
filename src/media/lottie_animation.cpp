/*
 * Turns Lottie JSON into an animation that can be drawn frame by frame with rlottie. fromJson()
 * checks the document and returns null when it is unusable, so an object it returns has at least
 * one frame and a positive frame rate. The timing and drawing methods rely on that: frameAt()
 * picks the frame for an elapsed time and render() paints it into a new image.
 */
#include "media/lottie_animation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <rlottie.h>

#include <cmath>

namespace {

// `max` itself is accepted. A missing key is not a double and so fails too.
bool positiveNumber(const QJsonValue &value, double max)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() > 0
        && value.toDouble() <= max;
}

} // namespace

LottieAnimation::~LottieAnimation() = default;

std::unique_ptr<LottieAnimation> LottieAnimation::fromJson(const QByteArray &json)
{
    if (json.isEmpty() || json.size() > kMaxJsonBytes)
        return nullptr;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    // The main fields are checked before rlottie parses the text. The last frame "op" must lie
    // after the first frame "ip", so an empty range is refused.
    const QJsonObject root = document.object();
    if (!positiveNumber(root.value(QLatin1String("w")), kMaxSide)
        || !positiveNumber(root.value(QLatin1String("h")), kMaxSide)
        || !positiveNumber(root.value(QLatin1String("fr")), 240)
        || !root.value(QLatin1String("ip")).isDouble() || !root.value(QLatin1String("op")).isDouble()
        || root.value(QLatin1String("op")).toDouble() <= root.value(QLatin1String("ip")).toDouble()
        || !root.value(QLatin1String("layers")).isArray()
        || root.value(QLatin1String("layers")).toArray().isEmpty())
        return nullptr;

    // No rlottie cache: each sticker owns its animation and frees it.
    std::unique_ptr<rlottie::Animation> animation
        = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
    if (!animation)
        return nullptr;
    size_t width = 0;
    size_t height = 0;
    animation->size(width, height);
    // The negated comparison also refuses a frame rate that is NaN, which `<= 0` would let
    // through.
    if (width == 0 || height == 0 || animation->totalFrame() == 0 || !(animation->frameRate() > 0))
        return nullptr;

    std::unique_ptr<LottieAnimation> result(new LottieAnimation);
    result->m_size = QSize(int(width), int(height));
    // Capped before the conversion, so the count fits an int.
    result->m_frameCount = int(qMin<size_t>(animation->totalFrame(), 100000));
    result->m_frameRate = animation->frameRate();
    result->m_animation = std::move(animation);
    return result;
}

// 90 frames at 30 per second give 3000 ms.
qint64 LottieAnimation::durationMs() const
{
    return qint64(std::llround(m_frameCount * 1000.0 / m_frameRate));
}

// Playback loops: with 90 frames at 30 per second, 3100 ms is frame 93, which wraps to 3. A
// negative time shows the first frame.
int LottieAnimation::frameAt(qint64 elapsedMs) const
{
    if (m_frameCount <= 0 || elapsedMs < 0)
        return 0;
    const qint64 frame = qint64(std::floor(double(elapsedMs) * m_frameRate / 1000.0));
    return int(frame % m_frameCount);
}

// An empty or oversized target gives a null image.
QImage LottieAnimation::render(int frame, QSize size) const
{
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(size.width()),
        size_t(size.height()), size_t(image.bytesPerLine()));
    // A frame outside the range is clamped to the first or last one, not wrapped as in frameAt().
    // The final argument keeps the aspect ratio.
    m_animation->renderSync(size_t(qBound(0, frame, m_frameCount - 1)), surface, true);
    return image;
}
