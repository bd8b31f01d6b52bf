#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// What the native incoming-call screen is asked to show.
struct IncomingCallRequest
{
    QString id;              // the call id
    QString callerName;
    QString appName;
    QString avatar;
    QString handle;          // the line under the name
    int type = 0;            // 1 video, 0 audio
    int durationMs = 0;      // how long it rings
    QString textAccept;
    QString textDecline;
    QJsonObject extra;       // handed back when the call is accepted
    // Settings a phone platform's notification uses; kept so the request is whole.
    bool showCustomNotification = false;
    bool showLogo = false;
    QString ringtone;
    QString backgroundColor;
    QString actionColor;
    QString channelName;
};

// The platform's native incoming-call screen.
class IncomingCallUi
{
public:
    virtual ~IncomingCallUi() = default;

    virtual QCoro::Task<void> showIncomingCall(IncomingCallRequest request) = 0;
    // Ends every call screen currently shown.
    virtual QCoro::Task<void> endAllCalls() = 0;
};

// The desktop has no native call screen yet: this one keeps the calls it was
// asked to show, so the rest of the client (and tests) can see them.
class MemoryIncomingCallUi final : public IncomingCallUi
{
public:
    MemoryIncomingCallUi();
    ~MemoryIncomingCallUi() override;

    QCoro::Task<void> showIncomingCall(IncomingCallRequest request) override;
    QCoro::Task<void> endAllCalls() override;

    // Calls shown and not yet ended.
    QList<IncomingCallRequest> activeCalls() const;
    int endAllCount() const;
    // While failing every operation throws std::runtime_error.
    void setFailing(bool failing);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
