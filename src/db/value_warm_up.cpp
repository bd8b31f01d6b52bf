#include "db/value_warm_up.h"

#include "db/frame.h"

#include <chrono>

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

bool ValueWarmUp::stepAside(std::uint64_t &firstReads) noexcept
{
    // A reader building values at their first read (a chat's history) waits
    // for each value built here, as both build under one lock: handing the
    // lock back and forth made that reader half as fast again as alone. So
    // this thread waits until the reads have stopped for a while.
    for (;;) {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        const std::uint64_t now = Frame::firstReadBuilds();
        if (now == firstReads)
            return true;
        firstReads = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ValueWarmUp::run() noexcept
{
    std::uint64_t firstReads = Frame::firstReadBuilds();
    for (FramePtr &frame : m_frames) {
        if (!stepAside(firstReads))
            break;
        // A frame held here only was replaced or deleted since the snapshot:
        // nobody can read it any more, so its value is not worth building.
        if (frame.use_count() > 1) {
            try {
                frame->buildAhead();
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
