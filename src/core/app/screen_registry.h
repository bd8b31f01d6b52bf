#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

// Screens by name, so that a lower subsystem can open a higher one's screen
// ("StatusScreen" from the REST error mapping, "LoginScreen" from the status
// screen) without including it. Each subsystem registers its screens at
// start-up; registering a name again replaces its factory.
class ScreenRegistry
{
public:
    using Factory = std::function<QWidget *(const QVariantMap &arguments)>;

    static void add(const QString &name, Factory factory);
    static void remove(const QString &name);
    static bool contains(const QString &name);
    // A new screen, owned by the caller (normally handed to a Navigator at
    // once). Throws std::out_of_range when no screen of that name exists.
    static QWidget *create(const QString &name, const QVariantMap &arguments = {});
};
