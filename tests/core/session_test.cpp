/*
 * Writes a session into in-memory preferences, reads it back and clears it, checking the exact key
 * names on the way.
 */
#include "core/session/session.h"
#include "platform/preferences.h"

#include <gtest/gtest.h>

// The names are the ones other installs of the client already wrote.
TEST(Session, IsStoredUnderTheNamesTheClientHasAlwaysUsedAndReadBackWhole)
{
    MemoryPreferences prefs;
    // A setting outside the session, put there first to show that clear leaves it alone.
    prefs.setBool(QStringLiteral("is_app_locked"), true);
    Session { 7, QStringLiteral("Алиса"), QString() }.write(prefs);
    EXPECT_EQ(prefs.getInt(QStringLiteral("myId")), 7);
    EXPECT_EQ(prefs.getString(QStringLiteral("myName")), QStringLiteral("Алиса"));
    // The null avatar is stored as an empty string, not left out.
    EXPECT_EQ(prefs.getString(QStringLiteral("myAvatarUrl")), QString(""));

    const Session read = Session::read(prefs);
    EXPECT_TRUE(read.signedIn());
    EXPECT_EQ(read.myId, 7);
    EXPECT_EQ(read.myAvatarUrl, QString(""));

    Session::clear(prefs);
    for (const char *key : { "myId", "myName", "myAvatarUrl" })
        EXPECT_FALSE(prefs.contains(QLatin1String(key))) << key;
    EXPECT_EQ(prefs.getBool(QStringLiteral("is_app_locked")), true);
    EXPECT_FALSE(Session::read(prefs).signedIn());
}
