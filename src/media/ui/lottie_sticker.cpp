/*
 * Loads a sticker's JSON in a detached coroutine and then runs a loop between the view and a clock
 * timer. setJson() announces the result with changed(), the view draws frame() and reports
 * painted(), and that starts the timer, whose ticks move the frame on and emit changed() again.
 */
#include "media/ui/lottie_sticker.h"

#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/file_cache.h"
#include "media/lottie_animation.h"
#include "media/media_log.h"

#include <QFile>

namespace {

// The URL is taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> loadSticker(LottieSticker *sticker, FileCache *files, QString url)
{
    const LifeGuard guard(sticker);
    QByteArray json;
    try {
        const QString path = co_await files->getSingleFile(url);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() <= LottieAnimation::kMaxJsonBytes)
            json = file.readAll();
    } catch (const std::exception &error) {
        qCInfo(lcMedia).noquote() << "LottieSticker: not loaded:" << error.what();
    }
    // The sticker may have been destroyed during the await. A failed or oversized load arrives
    // here as empty JSON, which ends in State::Failed.
    if (guard.alive())
        sticker->setJson(json);
}

} // namespace

LottieSticker::LottieSticker(FileCache &files, Clock &clock, QString url, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_clock(clock)
    , m_url(std::move(url))
    , m_timer(clock.createTimer(this))
{
    m_timer->setSingleShot(false);
    connect(m_timer, &ClockTimer::timeout, this, &LottieSticker::tick);
    load();
}

// Defined here, where LottieAnimation is complete, as the unique_ptr needs to delete it.
LottieSticker::~LottieSticker() = default;

void LottieSticker::load()
{
    detach(loadSticker(this, &m_files, m_url), QStringLiteral("LottieSticker: load"));
}

void LottieSticker::setJson(const QByteArray &json)
{
    m_animation = LottieAnimation::fromJson(json);
    m_state = m_animation ? State::Ready : State::Failed;
    m_frame = 0;
    // No frame has index -1, so the next frame() call renders anew instead of returning the old
    // animation's picture.
    m_renderedFrame = -1;
    Q_EMIT changed();
}

bool LottieSticker::isAnimating() const
{
    return m_timer->isActive();
}

QImage LottieSticker::frame(QSize size)
{
    if (!m_animation)
        return {};
    // Repaints at an unchanged frame and size reuse the last picture.
    if (m_renderedFrame != m_frame || m_rendered.size() != size) {
        m_rendered = m_animation->render(m_frame, size);
        m_renderedFrame = m_frame;
    }
    return m_rendered;
}

void LottieSticker::painted()
{
    m_paintedSinceTick = true;
    if (!m_animation || m_animation->frameCount() < 2 || m_timer->isActive())
        return;
    // Dates the start back so that a stopped sticker resumes at its current frame: frame 30 at 60
    // frames a second puts the start 500 ms ago.
    m_startedMs = m_clock.nowMs() - qint64(m_frame * 1000.0 / m_animation->frameRate());
    // At 25 frames a second the tick is 40 ms; at 120 it would be 8 and is raised to 16.
    m_timer->start(qMax(kMinTickMs, int(1000.0 / m_animation->frameRate())));
}

void LottieSticker::tick()
{
    if (!m_paintedSinceTick || !m_animation) {
        // Not drawn since the last tick: nobody sees it.
        m_timer->stop();
        return;
    }
    const int next = m_animation->frameAt(m_clock.nowMs() - m_startedMs);
    if (next != m_frame) {
        m_frame = next;
        // Cleared only when a repaint was requested. A tick that keeps the frame asks for no
        // drawing, so it must not make the next tick take the sticker for unseen.
        m_paintedSinceTick = false;
        Q_EMIT changed();
    }
}
