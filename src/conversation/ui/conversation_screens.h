#pragma once

class ScreenRegistry;

// The conversation's screens: the core's chat route, and a stand-in under the
// call route.
void registerConversationScreens(ScreenRegistry &screens);
