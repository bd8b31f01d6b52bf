#pragma once

#include "core/net/api_client.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Sends the changes of one setting to the server one at a time. A change
// made while a send runs goes when that send ends, with the values of the
// latest change only, so the server ends with what the user chose last and
// never with an older answer that overtook a newer one.
//
// The queue is shared with its running loop: once a change is handed over it
// goes out even when the page that made it closes meanwhile; only `done`
// must check that its page still lives.
class SerialSave
{
public:
    using Send = std::function<QCoro::Task<ApiClient::Outcome>()>;
    // superseded: a later change is already waiting to go.
    using Done = std::function<void(const ApiClient::Outcome &outcome, bool superseded)>;

    SerialSave();

    // Sends now when idle, else once the running send ends, in place of any
    // change still waiting. `send` carries its values: it is called later.
    void submit(Send send, Done done);
    bool running() const;

private:
    struct Queue;
    static QCoro::Task<void> run(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> m_queue;
};
