#include "home/ui/home_screens.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/app/users_list_screen_arguments.h"
#include "home/ui/stand_in_screen.h"
#include "home/ui/users_list_screen.h"

namespace {

void addStandIn(ScreenRegistry &screens, const QString &type, StandInScreen::Kind kind,
    std::function<QString(AppContext &, const QVariantMap &)> title)
{
    screens.addIfMissing(
        type, [type, kind, title](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            return new StandInScreen(type, title(context, arguments), kind, arguments);
        });
}

QString textOr(const QVariantMap &arguments, const QString &key, const QString &fallback)
{
    const QString text = arguments.value(key).toString();
    return text.isEmpty() ? fallback : text;
}

} // namespace

void registerHomeScreens(ScreenRegistry &screens)
{
    screens.add(QStringLiteral("UsersListScreen"),
        [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            const UsersListScreenArguments a = UsersListScreenArguments::fromMap(arguments);
            return new UsersListScreen(context, a.myId, a.myName, a.myAvatarUrl);
        });
    addStandIn(screens, QStringLiteral("AiChatScreen"), StandInScreen::Kind::page,
        [](AppContext &, const QVariantMap &a) {
            return textOr(a, QStringLiteral("title"), QStringLiteral("AI Ассистент"));
        });
    addStandIn(screens, QStringLiteral("GlobalSearchScreen"), StandInScreen::Kind::page,
        [](AppContext &, const QVariantMap &) { return QStringLiteral("Поиск"); });
    addStandIn(screens, QStringLiteral("GroupSettingsScreen"), StandInScreen::Kind::page,
        [](AppContext &, const QVariantMap &a) {
            return textOr(a, QStringLiteral("name"), QStringLiteral("Группа"));
        });
    addStandIn(screens, QStringLiteral("CreateGroupDialog"), StandInScreen::Kind::dialog,
        [](AppContext &context, const QVariantMap &) {
            return context.locale().translate(QStringLiteral("create_group"));
        });
    addStandIn(screens, QStringLiteral("JoinByCodeDialog"), StandInScreen::Kind::dialog,
        [](AppContext &, const QVariantMap &) { return QStringLiteral("Вступить по коду"); });
}
