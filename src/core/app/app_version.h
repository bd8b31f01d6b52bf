#pragma once

#include <QString>

#include <optional>

// The client's version and build number, as the build sets them. The entry
// point hands both to the application object once; screens read them from
// there, so a program that never set them (a screen test) has none.
struct AppVersion
{
    QString version;
    QString buildNumber;
};

// Puts the built-in version and build number on the application object.
void applyBuiltInVersion();
// What the application object carries; nullopt when the version or the
// build number was never set.
std::optional<AppVersion> applicationVersion();
