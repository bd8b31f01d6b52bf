#pragma once

class ScreenRegistry;

// The conversation's screens: "ChatScreen" (ChatScreenArguments).
void registerConversationScreens(ScreenRegistry &screens);
