#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppContext;

// The steps of the sign-in key set-up that need no screen: taking over a key
// from elsewhere and publishing the public key. The context must outlive the
// operations (it lives as long as the client).
class KeySetup
{
public:
    // Preference: the server holds the public key of this device's private key.
    static constexpr char kHasKeysPreference[] = "has_keys";

    // Stores a private key text that came from another device or a phrase
    // restore. A text that is not standard base64 of exactly 32 bytes is a
    // failed transfer: nothing is stored and false comes back, so the caller
    // makes new keys. Key store failures throw.
    static QCoro::Task<bool> adoptReceivedKey(AppContext *context, QString keyText);

    // Publishes the public key of the given private key, or of a new key pair
    // (made and stored here) when there is none. "has_keys" is true only once
    // the server accepted the key; any failure throws and leaves it false.
    static QCoro::Task<void> publishKeys(AppContext *context, std::optional<QByteArray> privateKey);

    // For the start-up of a signed-in client: publishes the stored key again
    // when its last publication did not reach the server. Never throws; true
    // when a key was published by this call.
    static QCoro::Task<bool> retryPublication(AppContext *context);
};
