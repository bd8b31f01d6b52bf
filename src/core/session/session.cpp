/*
 * Copies the user's three values between a Session and the preferences, one key for each, with an
 * unset optional standing for a key that is not there.
 */
#include "core/session/session.h"

#include "platform/preferences.h"

namespace {

const QString kMyId = QStringLiteral("myId");
const QString kMyName = QStringLiteral("myName");
const QString kMyAvatarUrl = QStringLiteral("myAvatarUrl");

} // namespace

Session Session::read(const Preferences &preferences)
{
    return Session { preferences.getInt(kMyId), preferences.getString(kMyName),
        preferences.getString(kMyAvatarUrl) };
}

void Session::write(Preferences &preferences) const
{
    if (myId)
        preferences.setInt(kMyId, *myId);
    else
        preferences.remove(kMyId);
    if (myName)
        preferences.setString(kMyName, *myName);
    else
        preferences.remove(kMyName);
    if (myAvatarUrl)
        preferences.setString(kMyAvatarUrl, *myAvatarUrl);
    else
        preferences.remove(kMyAvatarUrl);
}

void Session::clear(Preferences &preferences)
{
    // A new Session holds no values, so write() takes its remove branch for all three keys.
    Session {}.write(preferences);
}
