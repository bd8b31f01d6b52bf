#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>

class AppContext;
class QWidget;

// Screens by name, so that a lower subsystem can open a higher one's screen
// ("StatusScreen" from the REST error mapping, "LoginScreen" from the status
// screen) without including it. Each context has its own: each subsystem
// registers its screens into it at start-up, and a factory gets that context
// with the screen's arguments. Registering a name again replaces its factory.
class ScreenRegistry
{
public:
    using Factory = std::function<QWidget *(AppContext &context, const QVariantMap &arguments)>;

    explicit ScreenRegistry(AppContext &context);

    void add(const QString &name, Factory factory);
    // Adds the factory only when the name has none yet.
    void addIfMissing(const QString &name, Factory factory);
    void remove(const QString &name);
    bool contains(const QString &name) const;
    // A new screen, owned by the caller (normally handed to a Navigator at
    // once). Throws std::out_of_range when no screen of that name exists.
    QWidget *create(const QString &name, const QVariantMap &arguments = {}) const;

private:
    AppContext &m_context;
    QHash<QString, Factory> m_factories;
};
