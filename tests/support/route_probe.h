#pragma once

#include "core/app/screen_registry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <any>

// A screen that was opened through the registry, with the arguments it got.
struct OpenedScreen
{
    QString screen;
    std::any arguments;

    template <class Arguments> const Arguments &as() const
    {
        return std::any_cast<const Arguments &>(arguments);
    }
};

// Registers under `Route` an empty page named after it that records in
// `opened` what it was opened with: the screen a test looks at belongs to
// another layer, or does not exist yet.
template <ScreenRoute Route> void probeRoute(ScreenRegistry &screens, QList<OpenedScreen> &opened)
{
    screens.add<Route>([&opened](AppContext &, const typename Route::Arguments &arguments) -> QWidget * {
        opened.append({ QString(Route::name), arguments });
        auto *page = new QWidget;
        page->setObjectName(QString(Route::name));
        return page;
    });
}
