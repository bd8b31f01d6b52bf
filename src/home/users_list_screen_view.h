#pragma once

#include "core/async/latch.h"
#include "core/async/lifetime.h"
#include "home/open_chat_request.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AppContext;
class ChatTabsProvider;

// The state of the home screen: the one-to-one conversations, the groups,
// the stories feed and the chat folders as last loaded from the server, and
// the local pinned, muted and draft lists. It keeps no cache: every load asks
// for all four lists again and replaces them wholesale.
//
// Loads run one at a time. Whatever asks for a load while one runs (socket
// frames, a pull, a retry, a closed page) folds into one more load that
// starts when the running one ends, so a burst of frames costs two loads and
// an older answer can never replace a newer list.
class UsersListScreenView : public QObject
{
    Q_OBJECT
public:
    UsersListScreenView(AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl,
        QObject *parent = nullptr);
    ~UsersListScreenView() override;

    AppContext &context() const { return m_context; }

    // Subscribes to the socket and starts the local lists, the media
    // permission request and the first load side by side.
    void init();
    // Completes after a load that started after this call, and the local
    // lists read after it. Never fails; does nothing once disposed.
    QCoro::Task<void> loadData();
    QCoro::Task<void> loadLocalPrefs();
    void subscribeSocket();
    // Qt 6.4 has no permission API: desktop platforms grant camera and
    // microphone to the process, so there is nothing to ask.
    QCoro::Task<void> requestMediaPermissions();
    // The draft text of the main thread of a conversation (peer, 0) or
    // (0, group); nullopt when there is none.
    std::optional<QString> draftPreview(qint64 peerId, qint64 groupId) const;
    // Ends the socket subscription and every pending answer.
    void dispose();
    bool isShown() const { return !m_lifetime.ended(); }

    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const QString &myAvatarUrl() const { return m_myAvatarUrl; }

    const QJsonArray &users() const { return m_users; }
    const QJsonArray &groups() const { return m_groups; }
    const QJsonArray &stories() const { return m_stories; }
    const QJsonArray &folders() const { return m_folders; }
    const QStringList &pinnedChats() const { return m_pinnedChats; }
    const QStringList &mutedChats() const { return m_mutedChats; }
    const QHash<QString, QString> &drafts() const { return m_drafts; }
    bool isLoading() const { return m_isLoading; }
    bool hasError() const { return m_hasError; }

    std::optional<qint64> selectedFolderId() const { return m_selectedFolderId; }
    void setSelectedFolderId(std::optional<qint64> folderId);
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int index);
    bool storiesCollapsed() const { return m_storiesCollapsed; }
    void setStoriesCollapsed(bool collapsed);

    // Opening a conversation clears its unread marks in memory at once.
    void clearUnread(std::optional<qint64> peerId, std::optional<qint64> groupId);
    // Pins or unpins a one-to-one entry (by its id as text) and stores the list.
    void togglePinned(const QJsonObject &entry);

    // The entries the selected folder admits (all when none is selected or
    // the selected folder is gone), in the server's order.
    QJsonArray visibleUsers() const;
    QJsonArray visibleGroups() const;
    // The chats page's order: saved messages, then pinned chats; negative
    // when a comes first, positive when b does, 0 when neither.
    int compareChats(const QJsonObject &a, const QJsonObject &b) const;
    // The user's own conversation, named `favoriteName`.
    QJsonObject savedMessagesEntry(const QString &favoriteName) const;
    // The rows of the chats page: saved messages and the visible users,
    // sorted; chats ranked equal keep the server's order.
    QJsonArray chatEntries(const QString &favoriteName) const;

    // --- the right pane of the split view ---
    // The one-to-one chat and the group last opened there; drawn selected.
    std::optional<qint64> selectedPeerId() const { return m_selectedPeerId; }
    std::optional<qint64> selectedGroupId() const { return m_selectedGroupId; }
    // The type of the screen shown there in place of a chat, empty for none.
    const QString &sideScreen() const { return m_sideScreen; }
    bool isAssistantOpen() const { return m_isAssistantOpen; }
    bool isSettingsOpen() const { return m_isSettingsOpen; }
    // The split view's half of openChat: a conversation becomes the selected
    // tab of `chats` (an open one is selected again, never opened twice);
    // any other screen, of type `screenType`, becomes the side screen and no
    // tab is selected. The caller has cleared the unread marks already.
    void showInPane(ChatTabsProvider &chats, const QString &screenType, const OpenChatRequest &request);
    // The selected row follows the tab the pane shows, whoever selects or
    // closes tabs (the chat screen's tab strip too); none without a tab.
    void followTabs(ChatTabsProvider &chats);
    // The side panel's "chats": the list unfolded, nothing in the pane.
    void showHome(ChatTabsProvider &chats);
    // The side screen closed itself: the empty pane, and the lists asked
    // again, since what it did there (a group left) changes them.
    void closeSideScreen();
    // The empty pane is what the right pane shows.
    bool isChatsSelected(const ChatTabsProvider &chats) const;
    void expandChatList();
    bool isSidePanelCompact() const { return m_isSidePanelCompact; }
    void toggleSidePanelCompact();
    void selectFolder(std::optional<qint64> folderId) { setSelectedFolderId(folderId); }
    // The empty pane's greeting for the local hour (0..23) and the name.
    static QString greeting(int hour, const QString &name);
    QString greeting(int hour) const { return greeting(hour, m_myName); }
    // The signed-in user's public handle, from their profile; empty when
    // they have none or it cannot be read (the QR card then uses the id).
    QCoro::Task<QString> ownHandle();

    // Loads asked for and loads started so far (for tests and the benchmark).
    int loadsAsked() const { return int(m_asked); }
    int loadsStarted() const { return m_loadsStarted; }

    // The order of "folder_order_v1" applied to the folders; the folders as
    // they stand when the order cannot be read or applied.
    static QJsonArray orderedFolders(QJsonArray folders, const std::optional<QString> &storedOrder);

Q_SIGNALS:
    // The state changed: the screen rebuilds.
    void changed();
    // A load ended (successfully or not).
    void loadEnded();

private:
    QJsonArray admitted(const QJsonArray &entries, QLatin1String itemKey) const;
    QCoro::Task<void> runLoads();
    QCoro::Task<void> loadOnce();

    AppContext &m_context;
    qint64 m_myId;
    QString m_myName;
    QString m_myAvatarUrl;
    std::optional<QString> m_initialAvatarUrl;

    QJsonArray m_users;
    QJsonArray m_groups;
    QJsonArray m_stories;
    QJsonArray m_folders;
    QStringList m_pinnedChats;
    QStringList m_mutedChats;
    QHash<QString, QString> m_drafts;
    std::optional<qint64> m_selectedFolderId;
    bool m_isLoading = true;
    bool m_hasError = false;
    int m_currentTab = 0;
    bool m_storiesCollapsed = false;
    bool m_subscribed = false;
    std::optional<qint64> m_selectedPeerId;
    std::optional<qint64> m_selectedGroupId;
    QString m_sideScreen;
    bool m_isAssistantOpen = false;
    bool m_isSettingsOpen = false;
    bool m_isSidePanelCompact = false;

    // Loads asked for, loads begun (each covers every ask before it) and
    // loads ended, counted as asks.
    quint64 m_asked = 0;
    quint64 m_covered = 0;
    quint64 m_answered = 0;
    bool m_running = false;
    int m_loadsStarted = 0;

    // Closed for good: loadData's waiters wait here for the end of a load.
    Latch m_loadEnded { false };
    Lifetime m_lifetime;
};
