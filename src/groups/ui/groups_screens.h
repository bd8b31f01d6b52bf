#pragma once

// Registers the screens of groups and channels: the group settings page and,
// until the roles and audit log screens come, their stand-ins.
class ScreenRegistry;

void registerGroupsScreens(ScreenRegistry &screens);
