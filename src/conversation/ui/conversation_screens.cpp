#include "conversation/ui/conversation_screens.h"

#include "conversation/ui/call_stand_in_screen.h"
#include "conversation/ui/chat_screen.h"
#include "core/app/screen_registry.h"

void registerConversationScreens(ScreenRegistry &screens)
{
    screens.add(
        QStringLiteral("ChatScreen"), [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            return new ChatScreen(context, ChatScreenArguments::fromMap(arguments));
        });
    // The chat header's call buttons open it; a real call screen registered
    // first keeps its place.
    screens.addIfMissing(
        QStringLiteral("CallScreen"), [](AppContext &, const QVariantMap &arguments) -> QWidget * {
            return new CallStandInScreen(CallScreenArguments::fromMap(arguments));
        });
}
