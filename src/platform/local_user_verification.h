#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <stdexcept>

// How a verification request asks the platform to behave.
struct VerificationOptions
{
    // false: the device's own credential (its password) is accepted too.
    bool biometricOnly = false;
    // The platform's own dialogs for a missing or locked-out sensor.
    bool useErrorDialogs = false;
    // Keep the prompt across the client going to the background.
    bool stickyAuth = false;
    // The prompt asks for an explicit confirmation where the platform can.
    bool sensitiveTransaction = true;
};

// The platform's check that the person at the device is its owner:
// biometrics, or the device's own credential. One lives among the context's
// services (context.service<LocalUserVerification>()).
class LocalUserVerification : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // True once the user has proved themselves; false when they refused or
    // cancelled. A platform failure throws LocalUserVerificationError.
    virtual QCoro::Task<bool> authenticate(QString reason, VerificationOptions options) = 0;
};

class LocalUserVerificationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Desktops have no such service: it checks nothing and verifies no one, and
// the client's own PIN serves instead.
class UnsupportedLocalUserVerification final : public LocalUserVerification
{
    Q_OBJECT
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString reason, VerificationOptions options) override;
};

// For tests: a device that can verify or not, and answers each request as
// told; it remembers what it was asked.
class ScriptedLocalUserVerification final : public LocalUserVerification
{
    Q_OBJECT
public:
    enum class Answer { accept, refuse, cancel, fail };

    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString reason, VerificationOptions options) override;

    bool biometrics = false;
    bool supported = false;
    Answer answer = Answer::accept;

    int requests = 0;
    QString lastReason;
    VerificationOptions lastOptions;
};
