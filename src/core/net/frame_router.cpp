/*
 * Hands each JSON frame to the subscribed objects that have a handler for its "type", or a
 * fallback handler. route() puts the frame into a queue per subscriber and starts drain() unless
 * one is already running; drain() awaits one handler at a time, so a subscriber gets its frames in
 * order while one that is suspended does not hold up the others. The list, each Subscription and a
 * running drain() share the subscriber's entry, and its dropped flag stops the drain once the
 * subscriber or the router is gone. No lock guards the entries, so calls must stay on one thread.
 */
#include "core/net/frame_router.h"

#include "core/async/detach.h"

#include <deque>

struct FrameRouter::Subscriber
{
    // Serves as the identity to compare with; the entry can outlive the object, so it must not be
    // dereferenced later.
    const QObject *object = nullptr;
    QString name;
    QHash<QString, Handler> handlers;
    Handler others;

    // A handler for the exact type wins over the fallback; with neither, the result is an empty
    // function that callers have to test.
    Handler handlerOf(const QString &type) const { return handlers.value(type, others); }
    std::deque<QJsonObject> queue;
    // True while a drain() runs for this entry, which keeps a second one from starting and
    // overtaking it.
    bool draining = false;
    // Unsubscribed or destroyed: its handlers are not called again.
    bool dropped = false;
};

namespace {

// Wraps a plain function as a task so that drain() can await both kinds alike. The parameters are
// taken by value and so live in the coroutine itself.
QCoro::Task<void> runPlain(FrameRouter::PlainHandler handler, QJsonObject frame)
{
    handler(frame);
    co_return;
}

// A missing "type", or one that is no text, gives an empty string, so such a frame normally goes
// to the fallback handler.
QString typeOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("type")).toString();
}

} // namespace

FrameRouter::FrameRouter(QObject *parent)
    : QObject(parent)
{ }

FrameRouter::~FrameRouter()
{
    // A suspended drain() keeps its entry alive beyond the router; the flag makes it stop after
    // the current handler.
    for (const std::shared_ptr<Subscriber> &subscriber : std::as_const(m_subscribers)) {
        subscriber->dropped = true;
        subscriber->queue.clear();
    }
}

// Subscribing the same object again returns its existing entry, so handlers added later join the
// earlier ones.
FrameRouter::Subscription FrameRouter::subscribe(QObject *subscriber)
{
    for (const std::shared_ptr<Subscriber> &existing : std::as_const(m_subscribers)) {
        if (existing->object == subscriber)
            return Subscription(existing);
    }
    auto entry = std::make_shared<Subscriber>();
    entry->object = subscriber;
    entry->name = QString::fromLatin1(subscriber->metaObject()->className());
    m_subscribers.append(entry);
    connect(subscriber, &QObject::destroyed, this, [this, subscriber] { drop(subscriber); });
    // Emitted whenever the list grows from empty to one, so again after all have left. The caller
    // has not yet added handlers through on(): for a new entry, a frame routed directly from this
    // signal is skipped.
    if (m_subscribers.size() == 1)
        Q_EMIT firstSubscribed();
    return Subscription(entry);
}

void FrameRouter::unsubscribe(QObject *subscriber)
{
    // Without this, subscribing again later would leave two connections for one object.
    disconnect(subscriber, &QObject::destroyed, this, nullptr);
    drop(subscriber);
}

bool FrameRouter::isSubscribed(const QObject *subscriber) const
{
    for (const std::shared_ptr<Subscriber> &existing : m_subscribers) {
        if (existing->object == subscriber)
            return true;
    }
    return false;
}

void FrameRouter::drop(const QObject *subscriber)
{
    for (qsizetype i = 0; i < m_subscribers.size(); ++i) {
        if (m_subscribers.at(i)->object != subscriber)
            continue;
        // An object has at most one entry, so the search can end here. Clearing the handlers also
        // releases what they captured, while one that is running goes on with the copy drain()
        // holds.
        const std::shared_ptr<Subscriber> entry = m_subscribers.takeAt(i);
        entry->dropped = true;
        entry->queue.clear();
        entry->handlers.clear();
        entry->others = nullptr;
        return;
    }
}

void FrameRouter::route(const QJsonObject &frame)
{
    const QString type = typeOf(frame);
    // A handler may subscribe or unsubscribe others: walk a copy.
    const QList<std::shared_ptr<Subscriber>> subscribers = m_subscribers;
    for (const std::shared_ptr<Subscriber> &subscriber : subscribers) {
        if (subscriber->dropped || !subscriber->handlerOf(type))
            continue;
        subscriber->queue.push_back(frame);
        // With a drain already running, as when a handler itself causes a frame to be routed, the
        // frame just waits in the queue for that loop.
        if (!subscriber->draining)
            detach(drain(subscriber), QStringLiteral("FrameRouter: the frames of ") + subscriber->name);
    }
}

QCoro::Task<void> FrameRouter::drain(std::shared_ptr<Subscriber> subscriber)
{
    // Only the shared entry is touched here: the router and the subscriber
    // may both be gone after any frame.
    subscriber->draining = true;
    while (!subscriber->dropped && !subscriber->queue.empty()) {
        // Taken out before the await, because the queue may grow or be cleared while the handler
        // is suspended.
        QJsonObject frame = std::move(subscriber->queue.front());
        subscriber->queue.pop_front();
        const QString type = typeOf(frame);
        // Looked up on delivery, so a handler replaced while the frame waited is already the new
        // one. The copy keeps it alive if it unsubscribes its own object.
        const Handler handler = subscriber->handlerOf(type);
        if (!handler)
            continue;
        // One frame that cannot be handled ends its own handling; the next ones go on.
        try {
            co_await handler(std::move(frame));
        } catch (const std::exception &error) {
            qWarning().noquote() << subscriber->name + QStringLiteral(": the \"%1\" frame failed: ").arg(type)
                    + QString::fromUtf8(error.what());
        }
    }
    subscriber->draining = false;
}

// A second handler for the same type replaces the first. Returning the subscription allows calls
// to be chained.
FrameRouter::Subscription &FrameRouter::Subscription::on(QLatin1StringView type, Handler handler)
{
    m_subscriber->handlers.insert(QString(type), std::move(handler));
    return *this;
}

FrameRouter::Subscription &FrameRouter::Subscription::onPlain(QLatin1StringView type, PlainHandler handler)
{
    // runPlain receives a copy of the captured handler, which stays in place for the next frame.
    return on(type, Handler([handler = std::move(handler)](QJsonObject frame) {
        return runPlain(handler, std::move(frame));
    }));
}

// There is one fallback per subscriber: a later call replaces it.
FrameRouter::Subscription &FrameRouter::Subscription::onOthers(PlainHandler handler)
{
    m_subscriber->others
        = [handler = std::move(handler)](QJsonObject frame) { return runPlain(handler, std::move(frame)); };
    return *this;
}
