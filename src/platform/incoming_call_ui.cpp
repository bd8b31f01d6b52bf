/*
 * Keeps shown calls in a list until endAllCalls() empties it, with a switch that makes both
 * operations fail.
 */
#include "platform/incoming_call_ui.h"

#include <stdexcept>

struct MemoryIncomingCallUi::Data
{
    QList<IncomingCallRequest> active;
    int endAllCount = 0;
    bool failing = false;
};

MemoryIncomingCallUi::MemoryIncomingCallUi()
    : d(std::make_unique<Data>())
{ }
MemoryIncomingCallUi::~MemoryIncomingCallUi() = default;

QCoro::Task<void> MemoryIncomingCallUi::showIncomingCall(IncomingCallRequest request)
{
    // Thrown inside a coroutine, so the caller meets it when awaiting the task.
    if (d->failing)
        throw std::runtime_error("MemoryIncomingCallUi: the call screen is not available");
    // Ids are not compared: the same call shown twice is listed twice.
    d->active.append(std::move(request));
    co_return;
}

QCoro::Task<void> MemoryIncomingCallUi::endAllCalls()
{
    if (d->failing)
        throw std::runtime_error("MemoryIncomingCallUi: the call screen is not available");
    // A failing end never gets here, so it keeps the calls and is not counted.
    d->active.clear();
    ++d->endAllCount;
    co_return;
}

QList<IncomingCallRequest> MemoryIncomingCallUi::activeCalls() const
{
    return d->active;
}
int MemoryIncomingCallUi::endAllCount() const
{
    return d->endAllCount;
}
void MemoryIncomingCallUi::setFailing(bool failing)
{
    d->failing = failing;
}
