#include "core/ui/navigation/core_screens.h"

#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/placeholder_screen.h"

#include <QVBoxLayout>

namespace {

template <ScreenRoute Route> void addPlaceholder(ScreenRegistry &screens)
{
    screens.addIfMissing<Route>([](AppContext &, const typename Route::Arguments &) -> QWidget * {
        return new PlaceholderScreen(QString(Route::name));
    });
}

// Shows its child as it is: the lock itself comes with the app-lock settings.
QWidget *appLockGatePlaceholder(AppContext &, const AppLockGateArguments &arguments)
{
    auto *gate = new QWidget;
    gate->setObjectName(QString(AppLockGateRoute::name));
    auto *layout = new QVBoxLayout(gate);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null child gives an empty gate. Otherwise the layout makes the gate the child's parent, so
    // the child is deleted along with it.
    if (arguments.child)
        layout->addWidget(arguments.child);
    return gate;
}

} // namespace

void registerCoreScreens(ScreenRegistry &screens)
{
    addPlaceholder<UsersListRoute>(screens);
    addPlaceholder<StickerPackRoute>(screens);
    addPlaceholder<UserProfileRoute>(screens);
    addPlaceholder<ProfileQrRoute>(screens);
    addPlaceholder<ChatRoute>(screens);
    addPlaceholder<DesktopInteractiveRoomRoute>(screens);
    addPlaceholder<InteractiveRoomRoute>(screens);
    addPlaceholder<SettingsRoute>(screens);
    addPlaceholder<MyBotsRoute>(screens);
    addPlaceholder<AiTwinSettingsRoute>(screens);
    screens.addIfMissing<AppLockGateRoute>(appLockGatePlaceholder);
}
