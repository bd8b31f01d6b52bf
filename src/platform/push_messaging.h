#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Cloud push messaging: set-up, the device token, and the handler the
// platform runs for data messages that arrive in the background.
class PushMessaging
{
public:
    using BackgroundHandler = std::function<QCoro::Task<void>(QJsonObject data)>;

    virtual ~PushMessaging() = default;

    virtual QCoro::Task<void> initialize() = 0;
    // nullopt when the platform gives no token.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    virtual void setBackgroundHandler(BackgroundHandler handler) = 0;
};

// This desktop has no cloud push: no token unless a test sets one, and data
// messages arrive only through deliver(), which runs the registered handler.
class LocalPushMessaging final : public PushMessaging
{
public:
    LocalPushMessaging();
    ~LocalPushMessaging() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<QString>> token() override;
    void setBackgroundHandler(BackgroundHandler handler) override;

    void setToken(std::optional<QString> token);
    // While failing, initialize() and token() throw std::runtime_error.
    void setFailing(bool failing);
    bool hasBackgroundHandler() const;
    int initializeCount() const;
    // Runs the background handler with a data message; nothing when none is set.
    QCoro::Task<void> deliver(QJsonObject data);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
