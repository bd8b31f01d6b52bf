#include "conversation/ui/conversation_screens.h"

#include "conversation/ui/call_stand_in_screen.h"
#include "conversation/ui/chat_screen.h"
#include "core/app/screen_registry.h"

void registerConversationScreens(ScreenRegistry &screens)
{
    screens.add<ChatRoute>([](AppContext &context, const ChatScreenArguments &arguments) -> QWidget * {
        return new ChatScreen(context, arguments);
    });
    // The chat header's call buttons open it; a real call screen registered
    // first keeps its place.
    screens.addIfMissing<CallRoute>([](AppContext &, const CallScreenArguments &arguments) -> QWidget * {
        return new CallStandInScreen(arguments);
    });
}
