#pragma once

#include "home/ui/desktop_empty_pane.h"
#include "home/ui/desktop_side_panel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppContext;
class ChatTabsProvider;
class PanelResizeHandle;
class QKeyEvent;
class QStackedLayout;
class QVariantAnimation;
class QVBoxLayout;
class UsersListScreenView;

// The home's layout on a wide window, one row left to right: the side panel,
// its handle, the list column (foldable to nothing), its handle and the
// right pane. The pane shows the selected tab's chat, else the side screen,
// else the empty pane. The chat is made again only when the selected tab's
// key changes, so its composer keeps what was typed while the rest of the
// home changes. Keys with Control or Meta pressed anywhere inside reach the
// shortcut handler first.
class DesktopSplitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kListAnimationMs = 250;

    DesktopSplitView(AppContext &context, UsersListScreenView &view, ChatTabsProvider &chats,
        DesktopSidePanelActions panelActions, DesktopEmptyPane::Actions paneActions, QWidget *parent = nullptr);
    ~DesktopSplitView() override;

    // Where the list column's contents go (search entry, tabs, pages).
    QVBoxLayout *listColumn() const { return m_listColumn; }
    DesktopSidePanel *sidePanel() const { return m_panel; }
    PanelResizeHandle *sideHandle() const { return m_sideHandle; }
    PanelResizeHandle *listHandle() const { return m_listHandle; }
    QWidget *listContainer() const { return m_listContainer; }
    DesktopEmptyPane *emptyPane() const { return m_empty; }
    // The chat the pane holds (null without a selected tab) and its key.
    QWidget *paneChat() const { return m_chat; }
    const QString &paneChatKey() const { return m_chatKey; }
    // What the pane shows now: the chat, the side screen or the empty pane.
    QWidget *paneContent() const;
    // The width to lay a panel out at from its stored width: the nearest
    // limit of its handle, the default when it is no number.
    static double laidOutWidth(double stored, bool sidePanel);

    // Brings everything up to the view, the tabs and the settings; the
    // side screen to show when no tab is selected.
    void refresh(QWidget *sideScreen);
    void setShortcutHandler(std::function<bool(const QKeyEvent &)> handler) { m_shortcuts = std::move(handler); }

Q_SIGNALS:
    // The side screen asked to close (its back, or the platform's back).
    void sideScreenCloseRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshChat();
    void refreshListWidth();
    int localHour() const;

    AppContext &m_context;
    UsersListScreenView &m_view;
    ChatTabsProvider &m_chats;
    DesktopSidePanel *m_panel;
    PanelResizeHandle *m_sideHandle;
    QWidget *m_listContainer;
    QWidget *m_listInner;
    QVBoxLayout *m_listColumn;
    PanelResizeHandle *m_listHandle;
    QWidget *m_pane;
    QStackedLayout *m_paneStack;
    DesktopEmptyPane *m_empty;
    QWidget *m_sideHolder;
    QVBoxLayout *m_sideColumn;
    QPointer<QWidget> m_side;
    QWidget *m_chatHolder;
    QVBoxLayout *m_chatColumn;
    QPointer<QWidget> m_chat;
    QString m_chatKey;
    QVariantAnimation *m_listAnimation;
    std::optional<bool> m_builtCollapsed;
    std::function<bool(const QKeyEvent &)> m_shortcuts;
    bool m_focusedOnce = false;
    bool m_filtering = false;
};
