#include "platform/webrtc/gst/main_thread_queue.h"

#include <QMetaObject>
#include <QObject>

namespace gst_webrtc {

MainThreadQueue::MainThreadQueue(QObject *receiver)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = receiver;
}

MainThreadQueue::~MainThreadQueue()
{
    close();
}

void MainThreadQueue::post(std::function<void()> work) const
{
    m_shared->post(std::move(work));
}

void MainThreadQueue::close()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}

void MainThreadQueue::Shared::post(std::function<void()> work) const
{
    std::lock_guard lock(mutex);
    if (!receiver)
        return;
    // The receiver cannot go while the lock is held (close() takes it first),
    // and Qt drops the event if the receiver goes before it is delivered.
    // The check on arrival catches a close() in between.
    QMetaObject::invokeMethod(
        receiver,
        [self = shared_from_this(), work = std::move(work)] {
            bool open;
            {
                std::lock_guard lock(self->mutex);
                open = self->receiver != nullptr;
            }
            if (open)
                work();
        },
        Qt::QueuedConnection);
}

} // namespace gst_webrtc
