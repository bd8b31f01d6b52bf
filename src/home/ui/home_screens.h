#pragma once

// Registers the screens of home and search in the ScreenRegistry:
// "UsersListScreen" with UsersListScreenArguments, and until their own
// subsystems bring them, stand-ins (a title and a way back) for the screens
// the home opens: "AiChatScreen" ("title"), "GlobalSearchScreen" ("myId"),
// "GroupSettingsScreen" ("groupId", "name", "avatarUrl", "myId",
// "isChannel"), and the dialogs "CreateGroupDialog" ("myId", "users",
// "onCompleted", "onJoinByCode") and "JoinByCodeDialog" ("onCompleted"),
// whose callbacks travel as std::function<void()> values. A subsystem that
// registers one of these names later replaces the stand-in.
class ScreenRegistry;

void registerHomeScreens(ScreenRegistry &screens);
