#pragma once

#include <QWidget>

#include <QPoint>

#include <functional>
#include <optional>

class EmptyState;
class FolderBar;
class LoadingList;
class PullToRefresh;
class QListView;
class QStackedLayout;
class QVBoxLayout;
class UsersListScreenView;

// One of the home's two list pages, the chats page or the groups page, over
// the home's state. It shows, by that state: the loading list while a load
// runs, the error view (with its retry) after a failed one, the empty view
// when there is nothing to list, else the folder bar above the list (on the
// chats page below the stories header and strip), whose pull past the top
// reloads. The list itself is a QListView; the screen gives it its model and
// delegate.
class HomeTabPage : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { chats, groups };
    enum class State { loading, error, empty, list };

    // `translate` gives the localized text of a key.
    HomeTabPage(Tab tab, UsersListScreenView &view, std::function<QString(const QString &)> translate,
        QWidget *parent = nullptr);
    ~HomeTabPage() override;

    Tab tab() const { return m_tab; }
    State state() const { return m_state; }
    QListView *list() const { return m_list; }
    PullToRefresh *pullToRefresh() const { return m_pull; }

    // How far a sideways drag, and how much sideways wheel turn, changes the tab.
    static constexpr int kSwipeDistance = 80;
    static constexpr int kSwipeWheel = 240;

    // Shows what the home's state calls for; the screen calls it on each change.
    void refresh();

Q_SIGNALS:
    // The empty groups page's button: the create dialog, as the create button opens it.
    void createGroupRequested();
    // The folder bar's "Новая папка" and "Управление".
    void createFolderRequested();
    void manageFoldersRequested();
    // A sideways swipe over the list (a mouse drag or a horizontal wheel):
    // +1 towards the next tab, -1 towards the previous one.
    void swiped(int direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    State stateFor() const;
    QWidget *buildList();
    QWidget *buildEmpty();
    void refreshFolderBars();
    void refreshStoriesHeader();
    FolderBar *makeFolderBar(QWidget *parent);

    Tab m_tab;
    UsersListScreenView &m_view;
    std::function<QString(const QString &)> m_translate;
    State m_state = State::loading;
    QStackedLayout *m_stack;
    LoadingList *m_loading = nullptr;
    EmptyState *m_error = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    QListView *m_list = nullptr;
    PullToRefresh *m_pull = nullptr;
    FolderBar *m_listFolders = nullptr;
    FolderBar *m_emptyFolders = nullptr;
    QWidget *m_storiesHeader = nullptr;
    QObject *m_viewport = nullptr;
    std::optional<QPoint> m_swipeFrom;
    int m_sidewaysWheel = 0;
    bool m_rowsPaintedMarked = false;
};
