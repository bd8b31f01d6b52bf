#include "db/value_warm_up.h"

#include "db/frame.h"

ValueWarmUp::ValueWarmUp(std::vector<FramePtr> frames)
    : m_frames(std::move(frames))
    , m_thread([this] { run(); })
{ }

ValueWarmUp::~ValueWarmUp()
{
    m_stop.store(true, std::memory_order_relaxed);
    wait();
}

void ValueWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ValueWarmUp::run() noexcept
{
    for (FramePtr &frame : m_frames) {
        if (m_stop.load(std::memory_order_relaxed))
            break;
        // A frame held here only was replaced or deleted since the snapshot:
        // nobody can read it any more, so its value is not worth building.
        if (frame.use_count() > 1) {
            try {
                frame->value();
            } catch (...) {
                // Only running out of memory stops a build; the owner's own
                // read of that value meets the same failure where it can
                // answer it.
            }
        }
        // The reference goes as soon as it is done with, so that a value the
        // owner replaces meanwhile is not kept until the end.
        frame.reset();
    }
    m_finished.store(true, std::memory_order_release);
}
