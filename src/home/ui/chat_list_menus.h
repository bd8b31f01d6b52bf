#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <optional>

class QWidget;
class UsersListScreenView;

// What a row's menu acts for: the home that opened it. `screen` shows the
// sheets, dialogs and messages; `view` holds the lists as the home last
// loaded them (its pinned list is the one the pin entry changes). The two
// reloads are the home's own and do nothing once the home has gone.
struct ChatMenuHome
{
    QWidget *screen = nullptr;
    UsersListScreenView *view = nullptr;
    // The home reads its local lists (pinned, muted, drafts) again.
    std::function<void()> onPrefsChanged;
    // The home loads everything again, folders included.
    std::function<void()> onDataChanged;
};

// The long-press menus of the home's rows: the chat menu of a one-to-one
// row and the group menu of a group or channel row, each a bottom sheet
// whose entries close it first and act afterwards. Mute and pin are this
// device's preferences; folders, blocks, deleting and leaving go to the
// server. Whatever answers after the home has gone is dropped.
class ChatListMenus
{
public:
    ChatListMenus() = delete;

    // The chat menu of `user` (a row of the chats page); `openProfile` opens
    // the user's profile page.
    static QCoro::Task<void> showUserMenu(ChatMenuHome home, QJsonObject user, std::function<void()> openProfile);
    // The group menu of `group`; `openSettings` opens the group's settings.
    static QCoro::Task<void> showGroupMenu(
        ChatMenuHome home, QJsonObject group, std::function<void()> openSettings);

    // The folder picker for exactly one chat: a user, or a group. Taps a
    // folder in or out through toggleFolderMembership.
    static QCoro::Task<void> showFolderPicker(
        ChatMenuHome home, std::optional<qint64> groupId, std::optional<qint64> userId);

    // Each of these is what its menu entry runs once its sheet has closed.
    // Adds the chat's key to the muted list of the preferences, or takes it out.
    static void toggleGroupMute(const ChatMenuHome &home, qint64 groupId);
    static void toggleUserMute(const ChatMenuHome &home, qint64 userId);
    static void togglePinned(const ChatMenuHome &home, const QJsonObject &user);
    // Blocks the user, or unblocks one `blockedByMe`.
    static QCoro::Task<void> toggleBlock(ChatMenuHome home, qint64 userId, bool blockedByMe);
    static QCoro::Task<void> leaveGroup(ChatMenuHome home, qint64 groupId);
    // Deletes the conversation on the server and then every message of it
    // the box holds, copies still waiting to be sent included.
    static QCoro::Task<void> deleteChat(ChatMenuHome home, qint64 userId);
    static QCoro::Task<void> toggleFolderMembership(
        ChatMenuHome home, QJsonObject folder, std::optional<qint64> groupId, std::optional<qint64> userId);

    // Whether the folder lists the chat among its "items".
    static bool folderHolds(
        const QJsonObject &folder, std::optional<qint64> groupId, std::optional<qint64> userId);
    // The key of a chat in "muted_chats_list_v1".
    static QString mutedKey(bool group, qint64 id);
    // Whether the preferences list the chat as muted now.
    static bool isMuted(const ChatMenuHome &home, bool group, qint64 id);

private:
    static void toggleMute(const ChatMenuHome &home, const QString &key);
    static QCoro::Task<void> confirmDelete(ChatMenuHome home, qint64 userId, QString name);
    static QCoro::Task<void> confirmLeave(ChatMenuHome home, qint64 groupId, QString name, bool isChannel);
};
