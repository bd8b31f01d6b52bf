/*
 * Keeps a token, a handler and a failure switch in one Data object, which the setters change and
 * the coroutines read. deliver() passes a message to the handler set last and waits for it to
 * finish.
 */
#include "platform/push_messaging.h"

#include <stdexcept>

struct LocalPushMessaging::Data
{
    std::optional<QString> token;
    BackgroundHandler handler;
    bool failing = false;
    int initializeCount = 0;
};

LocalPushMessaging::LocalPushMessaging()
    : d(std::make_unique<Data>())
{ }
LocalPushMessaging::~LocalPushMessaging() = default;

QCoro::Task<void> LocalPushMessaging::initialize()
{
    // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
    // call; the count below rises only on success.
    if (d->failing)
        throw std::runtime_error("LocalPushMessaging: push messaging is not available");
    ++d->initializeCount;
    co_return;
}

QCoro::Task<std::optional<QString>> LocalPushMessaging::token()
{
    if (d->failing)
        throw std::runtime_error("LocalPushMessaging: push messaging is not available");
    co_return d->token;
}

void LocalPushMessaging::setBackgroundHandler(BackgroundHandler handler)
{
    d->handler = std::move(handler);
}
void LocalPushMessaging::setToken(std::optional<QString> token)
{
    d->token = std::move(token);
}
void LocalPushMessaging::setFailing(bool failing)
{
    d->failing = failing;
}
bool LocalPushMessaging::hasBackgroundHandler() const
{
    return bool(d->handler);
}
int LocalPushMessaging::initializeCount() const
{
    return d->initializeCount;
}

QCoro::Task<void> LocalPushMessaging::deliver(QJsonObject data)
{
    if (!d->handler)
        co_return;
    // A copy: the handler may replace itself while it runs.
    BackgroundHandler handler = d->handler;
    co_await handler(std::move(data));
}
