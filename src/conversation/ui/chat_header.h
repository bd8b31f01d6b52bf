#pragma once

#include "core/app/screen_route.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppContext;
class ChatProvider;
class LocaleProvider;
class Navigator;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

// The chat's top bar: back (or, on a desktop-width window where the chat
// lies on no other page, the chat-list toggle), the avatar, the title with
// the presence line and its mute and lock marks, or the in-chat search field
// while searching; the search and call buttons and the chat menu. Under it a
// hairline, or on a desktop-width window the strip of open tabs that the
// screen hands over.
//
// Going back with a key or the mouse's back button while the search is open
// closes the search and leaves the chat where it is.
//
// The bar is built again whenever something it shows changes: the chat's
// state, the app settings or the window crossing one of its widths. Other
// notifications of the chat (a typed search letter, a new message) leave it
// as it is, so the search field keeps its text, cursor and focus.
class ChatHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideActionsWidth = 600;
    static constexpr int kTabStripHeight = 44;
    static constexpr int kAvatarRadius = 19;

    struct MenuEntry
    {
        QString value;
        QString label;
        char16_t icon = 0;
        // Of the label and the icon; invalid for the menu's text colour.
        QColor color;
    };

    ChatHeader(AppContext &context, ChatProvider &chat, QString title, std::optional<QString> avatarUrl,
        QWidget *parent = nullptr);
    ~ChatHeader() override;

    // The chat with oneself.
    static bool isSavedMessages(const ChatProvider &chat);
    // "velmora news" or "@news", in any case, with blanks around.
    static bool isNewsAccount(const QString &shownTitle);
    // The chat menu's entries in order; the search entry only in the narrow
    // layout, clearing only where there is a peer's history to clear.
    static QList<MenuEntry> menuEntries(
        const ChatProvider &chat, bool wideActions, const LocaleProvider &locale);

    // The circular avatar, twice the radius across: news, saved messages,
    // the kind icon without an address, else the picture through the image
    // cache (a ring while it loads, the kind icon when it fails).
    static QWidget *buildAvatar(AppContext &context, const std::optional<QString> &avatarUrl, bool isChannel,
        bool isGroup, const QString &name, int radius, bool saved, bool news, QWidget *parent);

    QString shownTitle() const;
    QString presenceText() const;
    bool desktop() const;
    bool wideActions() const;
    // The back arrow leads the bar on a narrow window, and on a wide one
    // while the chat lies on another page: until the desktop split view holds
    // the chat beside the list, a chat pushed over the home goes back from
    // there. The toggle stands only where there is no page to go back to.
    bool showsBackArrow() const;

    // The desktop's tab strip: the header owns it from now on and shows it
    // under the bar, 44 high, only while the window is desktop-wide.
    void setTabStrip(QWidget *strip);
    QWidget *tabStrip() const { return m_tabStrip; }

    // The search field while searching, else null.
    QLineEdit *searchField() const { return m_search; }
    // The chat menu while it is open, else null.
    QWidget *menuPopup() const { return m_menu; }

    void openInfo();
    void startCall(bool video);
    QCoro::Task<void> showCallTypeSheet();
    QCoro::Task<void> showE2eInfo();
    QCoro::Task<void> showAiSearchDialog();
    void toggleChatList();
    void showMenu();
    QCoro::Task<void> onMenuAction(QString value);
    void showRoomUnavailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the bar shows; it is built again only when this changes.
    struct Shown
    {
        int widthClass = -1;
        bool back = true;
        bool searching = false;
        bool collapsed = false;
        bool online = false;
        bool bot = false;
        bool muted = false;
        bool e2e = false;
        bool operator==(const Shown &) const = default;
    };

    Shown shown() const;
    void refresh();
    void rebuild();
    void buildTitleArea();
    void buildSearchField();
    void buildActions();
    void updateBottom();
    int widthClass() const;
    template <ScreenRoute Route> void push(const typename Route::Arguments &arguments);

    AppContext &m_context;
    QPointer<ChatProvider> m_chat;
    QString m_title;
    std::optional<QString> m_avatarUrl;
    QHBoxLayout *m_row = nullptr;
    QFrame *m_divider = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_tabStrip;
    QLineEdit *m_search = nullptr;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_watchedWindow;
    QPointer<Navigator> m_navigator;
    std::optional<Shown> m_built;
};
