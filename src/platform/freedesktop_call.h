#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

// A method call to one of the freedesktop.org services of the session bus,
// whose service, object path and interface all follow its name
// ("org.freedesktop.ScreenSaver" at "/org/freedesktop/ScreenSaver").
QDBusMessage freedesktopCall(const QString &service, const QString &method, const QVariantList &arguments = {});
