#pragma once

#include "core/app/screen_route.h"

#include <QHash>
#include <QString>

#include <functional>
#include <typeindex>

class AppContext;
class QWidget;

// Screens by route, so that a lower subsystem can open a higher one's screen
// (the status screen from the REST error mapping, the login screen from the
// status screen) without including it: the route header lives in the lowest
// layer that opens the screen, the screen in its own. Each context has its
// own registry: each subsystem registers its screens into it at start-up, and
// a factory gets that context with the screen's arguments. Registering a
// route again replaces its factory.
class ScreenRegistry
{
public:
    template <ScreenRoute Route>
    using FactoryOf
        = std::function<QWidget *(AppContext &context, const typename Route::Arguments &arguments)>;

    explicit ScreenRegistry(AppContext &context);

    template <ScreenRoute Route> void add(FactoryOf<Route> factory)
    {
        put(Route::name, entryOf<Route>(std::move(factory)), true);
    }
    // Adds the factory only when the route has none yet.
    template <ScreenRoute Route> void addIfMissing(FactoryOf<Route> factory)
    {
        put(Route::name, entryOf<Route>(std::move(factory)), false);
    }
    template <ScreenRoute Route> void remove() { m_entries.remove(QString(Route::name)); }
    template <ScreenRoute Route> bool contains() const { return contains(QString(Route::name)); }

    // A new screen, owned by the caller (normally handed to a Navigator at
    // once). Throws std::out_of_range when the route has no screen.
    template <ScreenRoute Route>
    QWidget *create(const typename Route::Arguments &arguments = typename Route::Arguments {}) const
    {
        return make(Route::name, typeid(typename Route::Arguments), &arguments);
    }

private:
    bool contains(const QString &name) const;


    struct Entry
    {
        std::type_index type = typeid(void);
        std::function<QWidget *(AppContext &, const void *)> make;
    };

    template <ScreenRoute Route> static Entry entryOf(FactoryOf<Route> factory)
    {
        using Arguments = typename Route::Arguments;
        return Entry { typeid(Arguments), [factory](AppContext &context, const void *arguments) {
                          return factory(context, *static_cast<const Arguments *>(arguments));
                      } };
    }

    void put(QLatin1StringView name, Entry entry, bool replace);
    QWidget *make(QLatin1StringView name, std::type_index type, const void *arguments) const;

    AppContext &m_context;
    QHash<QString, Entry> m_entries;
};
