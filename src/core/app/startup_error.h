#pragma once

#include <QString>

#include <stdexcept>

// Start-up cannot go on. Carries what to tell the user; nothing of the box
// or the stored key has been changed on its account.
class StartupError : public std::runtime_error
{
public:
    enum class Reason {
        // The ".env" asset is missing or unreadable: the installation is broken.
        environmentAsset,
        // The system key store did not answer: unlock or start it, then try again.
        keyStoreUnreachable,
        // The key store refused the new box key: nothing was created.
        keyNotSaved,
        // The stored box key is not base64url of 32 bytes: it is left as it is.
        storedKeyInvalid,
        // Another running copy holds the box: hand over to it or stop.
        boxLocked,
        // The box could not be opened, not even as a new one.
        boxUnavailable,
    };

    StartupError(Reason reason, const QString &userMessage, const std::string &detail);

    Reason reason() const { return m_reason; }
    // A short text for the user, in Russian as the client's other fixed texts.
    const QString &userMessage() const { return m_userMessage; }

private:
    Reason m_reason;
    QString m_userMessage;
};
