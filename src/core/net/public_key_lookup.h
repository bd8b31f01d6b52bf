#pragma once

#include <QJsonValue>
#include <QString>

// The answer to "what is this user's public key?". A look-up that failed says
// nothing about the key: only `noKey` allows a text to go out in clear.
struct PublicKeyLookup
{
    enum class Outcome {
        found, // the server named a key: `key` holds its "public_key" value
        noKey, // the server answered, and the user has no key
        failed, // no usable answer (network, time-out, error status, bad body)
    };

    Outcome outcome = Outcome::failed;
    QJsonValue key;
    // Why the look-up failed; empty otherwise.
    QString error;

    bool found() const { return outcome == Outcome::found; }
    bool noKey() const { return outcome == Outcome::noKey; }
    bool failed() const { return outcome == Outcome::failed; }
};
