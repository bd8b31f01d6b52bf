#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

struct Frame;
using FramePtr = std::shared_ptr<Frame>;

// Builds the values of frames read at open (db/frame.h) on a thread of its
// own, so that the box's owner later finds them built instead of building
// each at its first read. It holds references on the frames, never the
// box's index: the owner may write, delete and compact meanwhile, and a
// frame it builds that the box no longer holds is only given back. While
// values are being built at their first read it pauses (see stepAside).
// Destroying it stops the thread after the value in hand, and waits for it.
class ValueWarmUp
{
public:
    explicit ValueWarmUp(std::vector<FramePtr> frames);
    ~ValueWarmUp();
    ValueWarmUp(const ValueWarmUp &) = delete;
    ValueWarmUp &operator=(const ValueWarmUp &) = delete;

    // Blocks until every frame has been built or the warm-up was stopped.
    void wait();
    bool finished() const noexcept { return m_finished.load(std::memory_order_acquire); }

private:
    void run() noexcept;
    // False once stopped.
    bool stepAside(std::uint64_t &firstReads) noexcept;

    std::vector<FramePtr> m_frames;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_finished { false };
    std::thread m_thread; // last: it starts once the rest is made
};
