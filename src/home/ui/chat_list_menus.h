#pragma once

class QJsonObject;
class QWidget;

// The menus of a chat row (pin, mute, folders, profile, delete) come with the
// home's folder and row-menu screens; until then a row's menu opens nothing.
class ChatListMenus
{
public:
    ChatListMenus() = delete;

    // The menu of a one-to-one row. Opens nothing yet.
    static void showUserMenu(QWidget *context, const QJsonObject &entry);
    // The menu of a group row. Opens nothing yet.
    static void showGroupMenu(QWidget *context, const QJsonObject &entry);
};
