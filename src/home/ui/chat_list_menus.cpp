/*
 * Runs the menus of the home's rows: a sheet is opened, its result is turned into an action, and
 * that action changes a preference or asks the server before telling the home to reload. Every
 * coroutine takes a LifeGuard before its first co_await and checks shown() before it touches the
 * home again, since the user can leave while a sheet, dialog or request is pending. Preference
 * changes end in onPrefsChanged and server changes in onDataChanged. Both callbacks are called
 * without a test for empty, so the home must set them.
 */
#include "home/ui/chat_list_menus.h"

#include "conversation/chat_tab.h"
#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "home/chat_folder.h"
#include "home/home_log.h"
#include "home/ui/folder_picker_dialog.h"
#include "home/ui/group_menu_sheet.h"
#include "home/ui/user_menu_sheet.h"
#include "home/users_list_screen_view.h"
#include "platform/preferences.h"

#include <QWidget>

#include <stdexcept>

namespace {

// isMuted() and toggleMute() both work on the list under this name; a different string would make
// mutes stored earlier disappear from view.
const QString kMutedChats = QStringLiteral("muted_chats_list_v1");

// Starts the feedback without waiting for it, so plain void methods can use it too and no menu
// step is held up by a vibration.
void haptic(QCoro::Task<void> feedback)
{
    detach(std::move(feedback), QStringLiteral("ChatListMenus: haptic"));
}

// The home still shows: its sheets, messages and reloads may go on.
bool shown(const LifeGuard &guard, const ChatMenuHome &home)
{
    // The guard has to be asked first: && stops there when the screen is gone, and home.view is
    // then never dereferenced.
    return Navigator::mounted(guard, home.screen) && home.view->isShown();
}

// Reads the bytes of what() as UTF-8. The result goes to the log alone; users see fixed texts
// instead.
QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Reuses the key of the chat's tab. A group goes in as user 0 plus the group id, a person as the
// user id with no group: mutedKey(true, 7) is chatTabKey(0, 7), mutedKey(false, 7) is
// chatTabKey(7, nullopt).
QString ChatListMenus::mutedKey(bool group, qint64 id)
{
    return group ? chatTabKey(0, id) : chatTabKey(id, std::nullopt);
}

bool ChatListMenus::isMuted(const ChatMenuHome &home, bool group, qint64 id)
{
    // The preferences, not the home's copy: the chat screen beside the list
    // may have muted or unmuted the chat since the home last read them.
    return home.view->context()
        .preferences()
        .getStringList(kMutedChats)
        .value_or(QStringList())
        .contains(mutedKey(group, id));
}

// Scans the folder's "items" for the chat. A missing or malformed "items" reads as an empty array,
// so the answer is false.
bool ChatListMenus::folderHolds(
    const QJsonObject &folder, std::optional<qint64> groupId, std::optional<qint64> userId)
{
    // A user id wins if both are given, and with neither the folder holds nothing. Users and
    // groups are looked up under different keys, so user 5 is not mistaken for group 5.
    const QLatin1String key = userId ? QLatin1String("target_id") : QLatin1String("group_id");
    const std::optional<qint64> id = userId ? userId : groupId;
    if (!id)
        return false;
    // Ids are compared as text, so the match does not rest on the JSON type the item's id arrived
    // in.
    const QString wanted = QString::number(*id);
    for (const QJsonValue &item : folder.value(QLatin1String("items")).toArray()) {
        if (json::toText(item.toObject().value(key)) == wanted)
            return true;
    }
    return false;
}

// Opens the sheet, waits for its result and runs the chosen entry. The parameters are taken by
// value because the coroutine outlives the call that started it, and references to the caller's
// row could dangle after the first suspension.
QCoro::Task<void> ChatListMenus::showUserMenu(ChatMenuHome home, QJsonObject user, std::function<void()> openProfile)
{
    // Testing home.view here also covers the uses of it below: a null view leaves the navigator
    // null and the method returns.
    Navigator *navigator = home.view ? Navigator::of(home.screen) : nullptr;
    const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id")));
    if (!navigator)
        co_return;
    if (!id) {
        qCWarning(lcHome).noquote() << "ChatListMenus: a chat row without an id has no menu";
        co_return;
    }
    // Comes after both checks, so a row that cannot open a menu gives no feedback either.
    haptic(hapticConfirm());
    const LifeGuard guard(home.screen);
    // The pinned list is searched by the id's text, unlike the mute lookup, which takes the
    // number.
    const bool pinned = home.view->pinnedChats().contains(json::toText(user.value(QLatin1String("id"))));
    auto *sheet = new UserMenuSheet(home.view->context(), user, pinned, isMuted(home, false, *id));
    const QVariant chosen = co_await navigator->showBottomSheet(sheet);
    // An invalid variant means the sheet closed with no entry chosen. It must be caught before the
    // switch, because toInt() would give 0 for it, and that could pass for a real action.
    if (!chosen.isValid() || !shown(guard, home))
        co_return;
    using Action = UserMenuSheet::Action;
    switch (Action(chosen.toInt())) {
    case Action::pin:
        togglePinned(home, user);
        break;
    case Action::mute:
        toggleUserMute(home, *id);
        break;
    case Action::profile:
        // Calling an empty std::function throws, so a caller may leave this one out and the entry
        // then does nothing.
        if (openProfile)
            openProfile();
        break;
    // Both entries share one path; the tapped entry, not a fresh look at the user, decides the
    // direction. Unblock passes true for blockedByMe, block passes false.
    case Action::block:
    case Action::unblock:
        co_await toggleBlock(home, *id, Action(chosen.toInt()) == Action::unblock);
        break;
    case Action::folders:
        co_await showFolderPicker(home, std::nullopt, *id);
        break;
    case Action::remove:
        haptic(hapticAlert());
        co_await confirmDelete(home, *id, json::toText(user.value(QLatin1String("username"))));
        break;
    }
}

// The group counterpart of showUserMenu(), with the same order: checks, guard, sheet, then the
// action if the home still shows.
QCoro::Task<void> ChatListMenus::showGroupMenu(
    ChatMenuHome home, QJsonObject group, std::function<void()> openSettings)
{
    Navigator *navigator = home.view ? Navigator::of(home.screen) : nullptr;
    const std::optional<qint64> id = json::toInt(group.value(QLatin1String("id")));
    if (!navigator)
        co_return;
    if (!id) {
        qCWarning(lcHome).noquote() << "ChatListMenus: a group row without an id has no menu";
        co_return;
    }
    haptic(hapticConfirm());
    const LifeGuard guard(home.screen);
    // Channels use this same menu. The flag goes to the sheet and later chooses the title of the
    // leave question.
    const bool isChannel = json::isTrueOrOne(group.value(QLatin1String("is_channel")));
    auto *sheet = new GroupMenuSheet(home.view->context(), group, isChannel, isMuted(home, true, *id));
    const QVariant chosen = co_await navigator->showBottomSheet(sheet);
    if (!chosen.isValid() || !shown(guard, home))
        co_return;
    using Action = GroupMenuSheet::Action;
    switch (Action(chosen.toInt())) {
    case Action::mute:
        toggleGroupMute(home, *id);
        break;
    case Action::settings:
        if (openSettings)
            openSettings();
        break;
    case Action::folders:
        co_await showFolderPicker(home, *id, std::nullopt);
        break;
    case Action::leave:
        co_await confirmLeave(home, *id, json::toText(group.value(QLatin1String("name"))), isChannel);
        break;
    }
}

// The dialog returns a position in the folder array, not a folder id. The array is therefore a
// local copy: a reload of the home while the dialog is open cannot shift the positions the user is
// choosing from.
QCoro::Task<void> ChatListMenus::showFolderPicker(
    ChatMenuHome home, std::optional<qint64> groupId, std::optional<qint64> userId)
{
    Navigator *navigator = home.view ? Navigator::of(home.screen) : nullptr;
    if (!navigator)
        co_return;
    const LifeGuard guard(home.screen);
    // The folders as the home last loaded them: the picker asks for nothing.
    const QJsonArray folders = home.view->folders();
    const QVariant chosen = co_await navigator->showDialog(new FolderPickerDialog(folders, groupId, userId));
    if (!chosen.isValid() || !shown(guard, home))
        co_return;
    const int index = chosen.toInt();
    // Guards the lookup below: with 3 folders, 0 to 2 pass, while -1 and 3 end the method without
    // a change.
    if (index < 0 || index >= folders.size())
        co_return;
    co_await toggleFolderMembership(home, folders.at(index).toObject(), groupId, userId);
}

// Flips one chat in one folder. Membership is decided once, before the request, and the same value
// later picks the message, so the text matches the request that was sent even if the home has
// reloaded meanwhile.
QCoro::Task<void> ChatListMenus::toggleFolderMembership(
    ChatMenuHome home, QJsonObject folder, std::optional<qint64> groupId, std::optional<qint64> userId)
{
    const LifeGuard guard(home.screen);
    const bool holds = folderHolds(folder, groupId, userId);
    // Both ids are always sent, with 0 for the one that does not apply: user 42 gives target_id 42
    // and group_id 0.
    const QJsonObject body { { QStringLiteral("target_id"), userId.value_or(0) },
        { QStringLiteral("group_id"), groupId.value_or(0) } };
    try {
        const std::optional<qint64> folderId = json::toInt(folder.value(QLatin1String("id")));
        // Thrown inside the try so that a folder without an id ends in the same log line and
        // message as a failed request.
        if (!folderId)
            throw std::runtime_error("the folder has no id");
        ApiClient &api = home.view->context().api();
        if (holds)
            co_await api.del(folderItemsPath(*folderId), body);
        else
            co_await api.post(folderItemsPath(*folderId), body);
    } catch (const std::exception &error) {
        qCWarning(lcHome).noquote() << "ChatListMenus: folder change failed:" << errorText(error);
        if (shown(guard, home))
            showSnack(home.screen, QStringLiteral("Ошибка изменения состава папки"), true);
        co_return;
    }
    if (!shown(guard, home))
        co_return;
    showSnack(home.screen, holds ? QStringLiteral("Удалено из папки") : QStringLiteral("Добавлено в папку"));
    home.onDataChanged();
}

// Reads the stored list afresh, flips the key and writes the whole list back, so changes made
// elsewhere since the home last loaded are kept.
void ChatListMenus::toggleMute(const ChatMenuHome &home, const QString &key)
{
    Preferences &preferences = home.view->context().preferences();
    QStringList muted = preferences.getStringList(kMutedChats).value_or(QStringList());
    // removeAll also clears duplicates: from a, b, a, unmuting a leaves just b, where removing a
    // single entry would leave the chat muted.
    if (muted.contains(key))
        muted.removeAll(key);
    else
        muted.append(key);
    try {
        // Feedback and reload come after the write, so a failed write signals no success.
        preferences.setStringList(kMutedChats, muted);
    } catch (const PreferencesError &error) {
        qCWarning(lcHome).noquote() << "ChatListMenus: the muted chats were not stored:" << errorText(error);
        return;
    }
    haptic(hapticConfirm());
    home.onPrefsChanged();
}

void ChatListMenus::toggleGroupMute(const ChatMenuHome &home, qint64 groupId)
{
    toggleMute(home, mutedKey(true, groupId));
}

void ChatListMenus::toggleUserMute(const ChatMenuHome &home, qint64 userId)
{
    toggleMute(home, mutedKey(false, userId));
}

// The view changes and stores its own pinned list; if storing throws, neither the feedback nor the
// reload happens.
void ChatListMenus::togglePinned(const ChatMenuHome &home, const QJsonObject &user)
{
    try {
        home.view->togglePinned(user);
    } catch (const PreferencesError &error) {
        qCWarning(lcHome).noquote() << "ChatListMenus: the pinned chats were not stored:" << errorText(error);
        return;
    }
    haptic(hapticConfirm());
    home.onPrefsChanged();
}

// The two directions report failure differently here: unblocking through a returned bool, blocking
// through an exception. Both successful paths meet at the end for the feedback and the full
// reload.
QCoro::Task<void> ChatListMenus::toggleBlock(ChatMenuHome home, qint64 userId, bool blockedByMe)
{
    const LifeGuard guard(home.screen);
    AppContext &context = home.view->context();
    if (blockedByMe) {
        // The context reference is used again after this wait, but not before shown() has
        // confirmed that the home is still there.
        const bool accepted = co_await context.api().unblockUser(userId);
        if (!shown(guard, home))
            co_return;
        if (!accepted) {
            // The user is still blocked: saying otherwise would leave them
            // believing messages from that user now reach them.
            haptic(hapticAlert());
            showSnack(home.screen, context.locale().translate(QStringLiteral("error")), true);
            co_return;
        }
        showSnack(home.screen, QStringLiteral("Пользователь разблокирован"));
    } else {
        try {
            co_await context.api().blockUser(userId);
        } catch (const std::exception &error) {
            qCWarning(lcHome).noquote() << "ChatListMenus: block failed:" << errorText(error);
            co_return;
        }
        if (!shown(guard, home))
            co_return;
        showSnack(home.screen, QStringLiteral("Пользователь заблокирован"), true);
    }
    haptic(hapticConfirm());
    home.onDataChanged();
}

// Asks first and calls deleteChat() on a yes. The name is a copy, as it is needed inside a
// coroutine.
QCoro::Task<void> ChatListMenus::confirmDelete(ChatMenuHome home, qint64 userId, QString name)
{
    const LifeGuard guard(home.screen);
    Confirmation confirmation;
    confirmation.title = QStringLiteral("Удалить чат?");
    confirmation.text = QStringLiteral("Вы действительно хотите удалить чат с пользователем ") + name
        + QStringLiteral("?");
    confirmation.confirmText = QStringLiteral("Удалить");
    confirmation.cancelText = QStringLiteral("Отмена");
    confirmation.dialogName = QStringLiteral("deleteChatDialog");
    const bool confirmed = co_await askConfirmation(home.screen, confirmation);
    if (confirmed && shown(guard, home))
        co_await deleteChat(home, userId);
}

QCoro::Task<void> ChatListMenus::deleteChat(ChatMenuHome home, qint64 userId)
{
    const LifeGuard guard(home.screen);
    AppContext &context = home.view->context();
    try {
        // The server goes first: if it refuses, the method returns with the local messages
        // untouched.
        co_await context.api().clearHistory(userId);
    } catch (const std::exception &error) {
        qCWarning(lcHome).noquote() << "ChatListMenus: delete chat failed:" << errorText(error);
        if (shown(guard, home))
            showSnack(home.screen, QStringLiteral("Ошибка удаления чата"), true);
        co_return;
    }
    // Gone from the stack means signed out, which empties the box anyway;
    // the context may already be gone with it.
    if (!shown(guard, home))
        co_return;
    // Local copies waiting to be sent go too: the offline queue would
    // otherwise post them into the conversation the user just deleted.
    MessageStoreService &store = context.messageStore();
    // Messages are deleted one by one through their ids; one without an id is passed over.
    for (const ChatMessage &message : store.loadConversation(userId, std::nullopt)) {
        if (const std::optional<qint64> id = message.id())
            store.deleteMessage(*id);
    }
    haptic(hapticAlert());
    showSnack(home.screen, QStringLiteral("Чат успешно удален"));
    home.onDataChanged();
}

// Asks before leaveGroup(). The locale is used just to build the texts, before the wait, so the
// reference is not needed once the home may have gone.
QCoro::Task<void> ChatListMenus::confirmLeave(ChatMenuHome home, qint64 groupId, QString name, bool isChannel)
{
    const LifeGuard guard(home.screen);
    const LocaleProvider &locale = home.view->context().locale();
    Confirmation confirmation;
    confirmation.title = isChannel ? QStringLiteral("Покинуть канал?") : locale.translate(QStringLiteral("leave_group"));
    // The translated sentence carries a {group_name} placeholder, which is filled with the name
    // here.
    confirmation.text = locale.translate(QStringLiteral("leave_group_confirm")).replace(QStringLiteral("{group_name}"), name);
    confirmation.confirmText = locale.translate(QStringLiteral("leave"));
    confirmation.cancelText = locale.translate(QStringLiteral("cancel"));
    confirmation.dialogName = QStringLiteral("leaveGroupDialog");
    const bool confirmed = co_await askConfirmation(home.screen, confirmation);
    if (confirmed && shown(guard, home))
        co_await leaveGroup(home, groupId);
}

// Leaving is removing oneself: the member taken out of the group is the home's own user id. A
// failure is logged and triggers no reload.
QCoro::Task<void> ChatListMenus::leaveGroup(ChatMenuHome home, qint64 groupId)
{
    const LifeGuard guard(home.screen);
    try {
        co_await home.view->context().api().removeGroupMember(groupId, home.view->myId());
    } catch (const std::exception &error) {
        qCWarning(lcHome).noquote() << "ChatListMenus: leaving the group failed:" << errorText(error);
        co_return;
    }
    if (shown(guard, home))
        home.onDataChanged();
}
