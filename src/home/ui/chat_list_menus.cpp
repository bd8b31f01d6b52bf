#include "home/ui/chat_list_menus.h"

void ChatListMenus::showUserMenu(QWidget *, const QJsonObject &) { }

void ChatListMenus::showGroupMenu(QWidget *, const QJsonObject &) { }
