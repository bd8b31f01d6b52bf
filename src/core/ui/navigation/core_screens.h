#pragma once

// Screens that the client core opens by name (ScreenRegistry) and that later
// parts of the client bring. Until a name is registered by its owner, a
// placeholder of that name stands in; a later registration replaces it.
//
// Names and their arguments (QVariantMap keys):
//  - "UsersListScreen": UsersListScreenArguments.
//  - "AppLockGate": "child" (the QWidget it guards, as a QObject*; the gate
//    takes it over).
//  - "StickerPackScreen": "shortName".
//  - "UserProfileScreen": UserProfileScreenArguments.
//  - "ChatScreen": ChatScreenArguments.
//  - "DesktopInteractiveRoomScreen" and "InteractiveRoomScreen":
//    RoomScreenArguments.
//  - "JoinGroupDialog" (shown as a dialog): JoinGroupDialogArguments.
//  - "SettingsScreen": SettingsScreenArguments.
class ScreenRegistry;

void registerCoreScreens(ScreenRegistry &screens);
