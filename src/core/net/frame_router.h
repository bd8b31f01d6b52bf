#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Hands socket frames to their subscribers by frame type. Each subscriber
// gets its frames one at a time in arrival order: a handler that waits (a
// coroutine) finishes before the same subscriber's next frame starts, while
// other subscribers go on. Unsubscribing, or the subscriber's destruction,
// drops its queued frames; a handler running at that moment finishes on its
// own guard and nothing further is started for it.
class FrameRouter : public QObject
{
    Q_OBJECT
public:
    // Give a plain function that returns the task of a member or free
    // coroutine: a capturing coroutine lambda would dangle.
    using Handler = std::function<QCoro::Task<void>(QJsonObject frame)>;
    using PlainHandler = std::function<void(const QJsonObject &frame)>;

    class Subscription;

    explicit FrameRouter(QObject *parent = nullptr);
    ~FrameRouter() override;

    // The subscriber's handlers, made on first use. Registering them again
    // for a type replaces them.
    Subscription subscribe(QObject *subscriber);
    void unsubscribe(QObject *subscriber);
    bool isSubscribed(const QObject *subscriber) const;
    int subscriberCount() const { return int(m_subscribers.size()); }

    // Queues the frame for every subscriber with a handler of its type.
    void route(const QJsonObject &frame);

Q_SIGNALS:
    // The first subscriber came (the socket connects early for it).
    void firstSubscribed();

private:
    struct Subscriber;
    static QCoro::Task<void> drain(std::shared_ptr<Subscriber> subscriber);
    void drop(const QObject *subscriber);

    QList<std::shared_ptr<Subscriber>> m_subscribers;
};

// Where a subscriber registers its handlers.
class FrameRouter::Subscription
{
public:
    Subscription &on(QLatin1StringView type, Handler handler);
    Subscription &onPlain(QLatin1StringView type, PlainHandler handler);
    // Frames of every type without a handler of its own.
    Subscription &onOthers(PlainHandler handler);

private:
    friend class FrameRouter;
    explicit Subscription(std::shared_ptr<Subscriber> subscriber)
        : m_subscriber(std::move(subscriber))
    { }
    std::shared_ptr<Subscriber> m_subscriber;
};
