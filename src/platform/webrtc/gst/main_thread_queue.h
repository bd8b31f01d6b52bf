#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace gst_webrtc {

// Hands work from GStreamer's threads to the UI thread. What is posted runs
// there in order, unless the queue was closed first: then it is dropped, so a
// late signal never reaches an object that is gone or closed.
class MainThreadQueue
{
public:
    explicit MainThreadQueue(QObject *receiver);
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue &) = delete;
    MainThreadQueue &operator=(const MainThreadQueue &) = delete;

    // From any thread.
    void post(std::function<void()> work) const;
    // On the UI thread: nothing posted runs after it.
    void close();

    // A copy that GStreamer callbacks keep (it outlives the queue safely).
    struct Shared : std::enable_shared_from_this<Shared>
    {
        mutable std::mutex mutex;
        QObject *receiver = nullptr;
        void post(std::function<void()> work) const;
    };
    std::shared_ptr<Shared> shared() const { return m_shared; }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace gst_webrtc
