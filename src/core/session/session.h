#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

class Preferences;

// The signed-in user as this device keeps it: "myId", "myName" and
// "myAvatarUrl" in the preferences, the login token in the secure key store.
// Nothing else reads or writes these names.
struct Session
{
    // The secure key store entry of the login token.
    static constexpr QLatin1StringView kTokenKey { "jwt_token" };

    std::optional<qint64> myId;
    std::optional<QString> myName;
    std::optional<QString> myAvatarUrl;

    // A user counts as signed in once both the id and the name are stored.
    bool signedIn() const { return myId && myName; }

    static Session read(const Preferences &preferences);
    // Stores each value held and removes each one absent, so that a read
    // gives back this session.
    void write(Preferences &preferences) const;
    static void clear(Preferences &preferences);
};
