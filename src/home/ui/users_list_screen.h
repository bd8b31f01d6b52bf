#pragma once

#include "core/async/lifetime.h"
#include "home/open_chat_request.h"
#include "home/ui/chat_list_menus.h"
#include "home/ui/home_tab_page.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class ChatListModel;
class ChatTabsProvider;
class DesktopSplitView;
class GroupListModel;
class HomeSearchEntry;
class QKeyEvent;
class QStackedLayout;
class QVBoxLayout;
class QTabBar;
class UsersListScreenView;

// The home screen of a signed-in user. Up to 800 pixels wide, the narrow
// layout: a header with the search entry, the assistant and settings buttons
// and the two tabs; the chats page and the groups page; a floating create
// button; pages it opens are pushed as full pages, and the home reloads its
// lists when they close. Wider, the split view (DesktopSplitView) with the
// same two pages in its list column and chats and other screens in its right
// pane. The layout is chosen again on every resize; both share the view
// state and the pages.
class UsersListScreen : public QWidget
{
    Q_OBJECT
public:
    UsersListScreen(AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl,
        QWidget *parent = nullptr);
    ~UsersListScreen() override;

    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const std::optional<QString> &myAvatarUrl() const { return m_myAvatarUrl; }
    UsersListScreenView &view() const { return *m_view; }
    HomeTabPage *chatsPage() const { return m_chatsPage; }
    HomeTabPage *groupsPage() const { return m_groupsPage; }
    ChatListModel &chatsModel() const { return *m_chatsModel; }
    GroupListModel &groupsModel() const { return *m_groupsModel; }

    // The tabs of the split view's right pane.
    ChatTabsProvider &chatTabs() const { return *m_chatTabs; }

    // Clears the chat's unread marks at once, then: desktop, the chat
    // becomes the right pane's selected tab (a screen without ids its side
    // screen, of type `screenType`); narrow, `screen` is pushed as a full
    // page and the lists reload when it closes. Takes `screen`.
    void openChat(
        QWidget *screen, bool desktop, const OpenChatRequest &request, const QString &screenType = {});
    // The row taps and the row menus' profile and settings actions.
    void openUserChat(const QJsonObject &entry, const QString &name, bool desktop = false);
    void openGroupChat(const QJsonObject &entry, const QString &name, bool isChannel, const QString &role,
        bool desktop = false);
    void openUserProfile(const QJsonObject &entry, bool desktop = false);
    void openGroupSettings(
        const QJsonObject &entry, const QString &name, bool isChannel, bool desktop = false);
    // The assistant, with the title "AI Ассистент".
    void openAssistant(bool desktop = false);
    // Opens the settings page (with this screen's sign-out).
    void openSettings(bool desktop = false);
    // The global search as a full page; the lists reload when it closes.
    void openGlobalSearch();
    // The folder bar's actions: the folders page as a full page, and the
    // folder editor; the lists reload after either.
    void openFolders();
    void showFolderEditor();
    // The create button: the create-group dialog.
    void createGroupOrChat();
    void showCreateGroupDialog();
    void showJoinByCodeDialog();
    // The split view's keys: Control or Meta with K opens the search, with N
    // the create dialog; true when the key was taken.
    bool handleShortcut(const QKeyEvent &event);
    // The rows' long-press menus.
    void showUserMenu(const QJsonObject &entry);
    void showGroupMenu(int row);
    // Signs out on this device and, while this screen is shown, replaces the
    // whole stack with the login screen.
    void logout();

    // --- the split view (windows wider than 800) ---
    bool isSplit() const;
    // The split view, once the window was wide (it stays, hidden, when narrow).
    DesktopSplitView *splitView() const { return m_split; }
    // The side panel's "chats": the list unfolded, the empty pane.
    void showHome();
    // The saved-messages chat as a tab (desktop) or a page.
    void openSavedMessages(bool desktop);
    // The user's QR card in the pane, given the user's public handle.
    void openQrCard();
    void expandChatList();
    void createFolderFromSidePanel();
    // The side screen closed itself in the pane.
    void closeSideScreen();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    void buildSplit();
    void chooseLayout();
    void refreshSplit();
    QCoro::Task<void> openQrCardTask();
    void onViewChanged();
    void openRow(HomeTabPage::Tab tab, int row);
    QCoro::Task<void> pushAndReload(QWidget *page);
    // Reloads the lists while this screen lives: the completion of what it opens.
    std::function<void()> reloadAction();
    // What the rows' menus act on: this screen, its view and its reloads.
    ChatMenuHome menuHome();
    // Takes `dialog`.
    QCoro::Task<void> showModal(QWidget *dialog);
    QString translate(const QString &key) const;

    AppContext &m_context;
    qint64 m_myId;
    QString m_myName;
    std::optional<QString> m_myAvatarUrl;
    UsersListScreenView *m_view;
    ChatTabsProvider *m_chatTabs;
    // The split view's side screen, kept until that view shows it.
    QPointer<QWidget> m_sideScreen;
    HomeSearchEntry *m_search = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedLayout *m_layouts = nullptr;
    QWidget *m_narrow = nullptr;
    QVBoxLayout *m_narrowColumn = nullptr;
    DesktopSplitView *m_split = nullptr;
    HomeSearchEntry *m_splitSearch = nullptr;
    QTabBar *m_splitTabs = nullptr;
    HomeTabPage *m_chatsPage = nullptr;
    HomeTabPage *m_groupsPage = nullptr;
    ChatListModel *m_chatsModel = nullptr;
    GroupListModel *m_groupsModel = nullptr;
    QWidget *m_pages = nullptr;
    QWidget *m_createButton = nullptr;
    bool m_wasMounted = false;
    Lifetime m_lifetime;
};
