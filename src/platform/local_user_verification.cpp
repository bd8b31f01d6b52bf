/*
 * Offers two verifiers that ask no platform: one reports no support and throws on a request, the
 * other answers from its public fields.
 */
#include "platform/local_user_verification.h"

QCoro::Task<bool> UnsupportedLocalUserVerification::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<bool> UnsupportedLocalUserVerification::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnsupportedLocalUserVerification::authenticate(QString, VerificationOptions)
{
    throw LocalUserVerificationError("user verification is not supported on this device");
    // Not reached, but it makes this function a coroutine, so the exception travels in the task
    // instead of leaving at the call.
    co_return false;
}

QCoro::Task<bool> ScriptedLocalUserVerification::canCheckBiometrics()
{
    co_return biometrics;
}

QCoro::Task<bool> ScriptedLocalUserVerification::isDeviceSupported()
{
    co_return supported;
}

QCoro::Task<bool> ScriptedLocalUserVerification::authenticate(QString reason, VerificationOptions options)
{
    // Recorded before the answer is chosen, so failing requests count too.
    ++requests;
    lastReason = reason;
    lastOptions = options;
    switch (answer) {
    case Answer::accept:
        co_return true;
    // Both give false, so a caller cannot tell them apart.
    case Answer::refuse:
    case Answer::cancel:
        co_return false;
    case Answer::fail:
        throw LocalUserVerificationError("the sensor is not available");
    }
    co_return false;
}
