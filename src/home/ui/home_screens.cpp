#include "home/ui/home_screens.h"

#include "conversation/conversation_routes.h"
#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "home/home_routes.h"
#include "home/ui/chat_folders_screen.h"
#include "home/ui/global_search_screen.h"
#include "home/ui/stand_in_screen.h"
#include "home/ui/users_list_screen.h"

namespace {

template <ScreenRoute Route>
void addStandIn(ScreenRegistry &screens, StandInScreen::Kind kind,
    std::function<QString(AppContext &, const typename Route::Arguments &)> title)
{
    screens.addIfMissing<Route>(
        [kind, title](AppContext &context, const typename Route::Arguments &arguments) {
            return new StandInScreen(QString(Route::name), title(context, arguments), kind, arguments);
        });
}

QString textOr(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

void registerHomeScreens(ScreenRegistry &screens)
{
    screens.add<UsersListRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        // One copy of the session supplies id, name and avatar together. Without a signed-in user
        // the id is 0 and the name empty.
        const Session session = context.session();
        return new UsersListScreen(
            context, session.myId.value_or(0), session.myName.value_or(QString()), session.myAvatarUrl);
    });
    screens.add<ChatFoldersRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new ChatFoldersScreen(context);
    });
    addStandIn<AiChatRoute>(
        screens, StandInScreen::Kind::page, [](AppContext &, const AiChatScreenArguments &a) {
            return textOr(a.title, QStringLiteral("AI Ассистент"));
        });
    screens.add<GlobalSearchRoute>([](AppContext &context, const NoScreenArguments &) -> QWidget * {
        return new GlobalSearchScreen(context, context.session().myId.value_or(0));
    });
}
