#include "core/ui/navigation/core_screens.h"

#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/theme/app_theme.h"

#include <QLabel>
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
    if (arguments.child)
        layout->addWidget(arguments.child);
    return gate;
}

// The group's name and description; joining comes with the groups screens.
QWidget *joinGroupDialogPlaceholder(AppContext &, const JoinGroupDialogArguments &arguments)
{
    const QJsonObject &group = arguments.group;
    QString name = group.value(QLatin1String("name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("Вступление");
    QString description = group.value(QLatin1String("description")).toString();
    if (description.isEmpty())
        description = QStringLiteral("Публичный ресурс мессенджера Velmora");

    auto *dialog = new QWidget;
    dialog->setObjectName(QString(JoinGroupDialogRoute::name));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *title = new QLabel(name, dialog);
    title->setFont(AppTheme::font(AppTheme::current().text().headlineSmall));
    auto *text = new QLabel(description, dialog);
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    return dialog;
}

} // namespace

void registerCoreScreens(ScreenRegistry &screens)
{
    addPlaceholder<UsersListRoute>(screens);
    addPlaceholder<StickerPackRoute>(screens);
    addPlaceholder<UserProfileRoute>(screens);
    addPlaceholder<ChatRoute>(screens);
    addPlaceholder<DesktopInteractiveRoomRoute>(screens);
    addPlaceholder<InteractiveRoomRoute>(screens);
    addPlaceholder<SettingsRoute>(screens);
    addPlaceholder<MyBotsRoute>(screens);
    addPlaceholder<AiTwinSettingsRoute>(screens);
    screens.addIfMissing<AppLockGateRoute>(appLockGatePlaceholder);
    screens.addIfMissing<JoinGroupDialogRoute>(joinGroupDialogPlaceholder);
}
