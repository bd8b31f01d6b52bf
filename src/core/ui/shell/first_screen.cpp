/*
 * Picks the start page: a status wins over the login name, and a name other than login leads to
 * the users list.
 */
#include "core/ui/shell/first_screen.h"

#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/screen_registry.h"

#include <QWidget>

QWidget *createFirstScreen(AppContext &context, const FirstScreen &first)
{
    ScreenRegistry &screens = context.screens();
    QWidget *screen = nullptr;
    if (first.status)
        screen = screens.create<StatusRoute>(*first.status);
    else if (first.name == LoginRoute::name)
        screen = screens.create<LoginRoute>();
    else
        screen = screens.create<UsersListRoute>();
    if (!first.appLocked)
        return screen;
    // The screen has no owner until the gate exists, so a failure to create the gate must delete
    // it.
    try {
        return screens.create<AppLockGateRoute>(AppLockGateArguments { screen });
    } catch (...) {
        delete screen;
        throw;
    }
}
