#include "core/ui/navigation/core_screens.h"

#include "core/ui/navigation/placeholder_screen.h"
#include "core/app/screen_registry.h"
#include "core/ui/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

void addPlaceholder(const QString &name)
{
    if (ScreenRegistry::contains(name))
        return;
    ScreenRegistry::add(
        name, [name](const QVariantMap &) -> QWidget * { return new PlaceholderScreen(name); });
}

// Shows its child as it is: the lock itself comes with the app-lock settings.
QWidget *appLockGatePlaceholder(const QVariantMap &arguments)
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
QWidget *joinGroupDialogPlaceholder(const QVariantMap &arguments)
{
    const QVariantMap group = arguments.value(QStringLiteral("group")).toMap();
    QString name = group.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        name = QStringLiteral("Вступление");
    QString description = group.value(QStringLiteral("description")).toString();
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

void registerCoreScreens()
{
    for (const char *name : { "UsersListScreen", "StickerPackScreen", "UserProfileScreen", "ChatScreen",
             "DesktopInteractiveRoomScreen", "InteractiveRoomScreen" })
        addPlaceholder(QString::fromLatin1(name));
    if (!ScreenRegistry::contains(QStringLiteral("AppLockGate")))
        ScreenRegistry::add(QStringLiteral("AppLockGate"), appLockGatePlaceholder);
    if (!ScreenRegistry::contains(QStringLiteral("JoinGroupDialog")))
        ScreenRegistry::add(QStringLiteral("JoinGroupDialog"), joinGroupDialogPlaceholder);
}
