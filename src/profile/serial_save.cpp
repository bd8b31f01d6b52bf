#include "profile/serial_save.h"

#include "core/async/detach.h"

struct SerialSave::Queue
{
    struct Change
    {
        Send send;
        Done done;
    };
    std::optional<Change> next;
    bool running = false;
};

SerialSave::SerialSave()
    : m_queue(std::make_shared<Queue>())
{ }

void SerialSave::submit(Send send, Done done)
{
    m_queue->next = Queue::Change { std::move(send), std::move(done) };
    if (!m_queue->running)
        detach(run(m_queue), QStringLiteral("SerialSave: send"));
}

bool SerialSave::running() const
{
    return m_queue->running;
}

QCoro::Task<void> SerialSave::run(std::shared_ptr<Queue> queue)
{
    queue->running = true;
    while (queue->next) {
        Queue::Change change = std::move(*queue->next);
        queue->next.reset();
        ApiClient::Outcome outcome;
        try {
            outcome = co_await change.send();
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        if (change.done)
            change.done(outcome, queue->next.has_value());
    }
    queue->running = false;
}
