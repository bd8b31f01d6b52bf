#include "core/ui/navigation/core_screens.h"

#include "core/app/join_group_dialog_arguments.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

void addPlaceholder(ScreenRegistry &screens, const QString &name)
{
    screens.addIfMissing(
        name, [name](AppContext &, const QVariantMap &) -> QWidget * { return new PlaceholderScreen(name); });
}

// Shows its child as it is: the lock itself comes with the app-lock settings.
QWidget *appLockGatePlaceholder(AppContext &, const QVariantMap &arguments)
{
    auto *gate = new QWidget;
    gate->setObjectName(QStringLiteral("AppLockGate"));
    auto *layout = new QVBoxLayout(gate);
    layout->setContentsMargins(0, 0, 0, 0);
    if (auto *child = qobject_cast<QWidget *>(arguments.value(QStringLiteral("child")).value<QObject *>()))
        layout->addWidget(child);
    return gate;
}

// The group's name and description; joining comes with the groups screens.
QWidget *joinGroupDialogPlaceholder(AppContext &, const QVariantMap &arguments)
{
    const QJsonObject group = JoinGroupDialogArguments::fromMap(arguments).group;
    QString name = group.value(QLatin1String("name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("Вступление");
    QString description = group.value(QLatin1String("description")).toString();
    if (description.isEmpty())
        description = QStringLiteral("Публичный ресурс мессенджера Velmora");

    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("JoinGroupDialog"));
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
    for (const char *name : { "UsersListScreen", "StickerPackScreen", "UserProfileScreen", "ChatScreen",
             "DesktopInteractiveRoomScreen", "InteractiveRoomScreen", "SettingsScreen" })
        addPlaceholder(screens, QString::fromLatin1(name));
    screens.addIfMissing(QStringLiteral("AppLockGate"), appLockGatePlaceholder);
    screens.addIfMissing(QStringLiteral("JoinGroupDialog"), joinGroupDialogPlaceholder);
}
