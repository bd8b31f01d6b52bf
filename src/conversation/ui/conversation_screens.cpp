#include "conversation/ui/conversation_screens.h"

#include "conversation/ui/chat_screen.h"
#include "core/app/screen_registry.h"

void registerConversationScreens(ScreenRegistry &screens)
{
    screens.add(
        QStringLiteral("ChatScreen"), [](AppContext &context, const QVariantMap &arguments) -> QWidget * {
            return new ChatScreen(context, ChatScreenArguments::fromMap(arguments));
        });
}
