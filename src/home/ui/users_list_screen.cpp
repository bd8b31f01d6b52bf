/*
 * Runs the home: two lists under a header and tabs, and the ways from there to other screens. The
 * widgets pass choices to m_view, and its changed signal comes back through onViewChanged(), which
 * updates tabs, pages and models. One stack of pages moves between a narrow column and a split
 * view as the width changes. A tapped row ends in openChat(), which either pushes a page and
 * reloads the lists after it closes, or fills the right pane. Callbacks and tasks that wait check
 * a guard of m_lifetime, which event() or the destructor ends.
 */
#include "home/ui/users_list_screen.h"

#include "conversation/chat_tabs_provider.h"
#include "conversation/conversation_routes.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/wide_window.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/letter_avatar.h"
#include "home/chat_list_model.h"
#include "home/group_list_model.h"
#include "home/home_routes.h"
#include "home/ui/chat_list_menus.h"
#include "home/ui/desktop_split_view.h"
#include "home/ui/group_chat_tile.h"
#include "home/ui/home_search_entry.h"
#include "home/ui/folder_editor_dialog_widget.h"
#include "home/ui/home_tab_page.h"
#include "home/ui/hover_chat_tile.h"
#include "home/users_list_screen_view.h"
#include "security/local_sign_out.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>

namespace {

using Callback = std::function<void()>;

// The small round button of the header that opens the settings: the user's
// letter avatar.
class ProfileButton : public QAbstractButton
{
public:
    ProfileButton(const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_name(name)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintLetterAvatar(p, QRectF(rect()), m_name);
    }

private:
    QString m_name;
};

// The floating round create button.
class CreateButton : public QAbstractButton
{
public:
    explicit CreateButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(56, 56);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The shadow goes first, so the face covers most of it. In the 56 by 56 button the face
        // ends at y = 53 and the shadow runs from 3 to 56, which leaves a strip of 3 pixels
        // showing below.
        p.setBrush(withOpacity(c.shadow, 0.18));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), 17, 17);
        p.setBrush(underMouse() ? c.primaryContainer.darker(104) : c.primaryContainer);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -3), 16, 16);
        p.setFont(AppTheme::iconFont(24));
        p.setPen(c.onPrimaryContainer);
        p.drawText(
            QRectF(rect()).adjusted(0, 0, 0, -3), Qt::AlignCenter, QString(QChar(MaterialIcons::edit)));
    }
};

// The two tabs under the header: the labels, the selected one in the
// primary colour over an indicator line.
class HomeTabBar : public QTabBar
{
public:
    HomeTabBar(int height, QWidget *parent)
        : QTabBar(parent)
        , m_height(height)
    {
        setDrawBase(false);
        setExpanding(true);
        setDocumentMode(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Shares the bar's width equally, with at least 80 pixels a tab: two tabs in a bar of 360 get
    // 180 each, in a bar of 120 they get 80 each. The inner max keeps an empty bar from dividing
    // by zero.
    QSize tabSizeHint(int index) const override
    {
        return { std::max(80, width() / std::max(1, count())), m_height };
        Q_UNUSED(index)
    }

    // Replaces the painting of QTabBar completely. The hairline along the bottom is drawn before
    // the tabs, so that the indicator of the selected tab lies over it.
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, height() - 1, width(), 1), c.outlineVariant);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            const bool selected = i == currentIndex();
            p.setFont(AppTheme::font({ 14, selected ? QFont::Bold : QFont::DemiBold }));
            p.setPen(selected ? c.primary : c.onSurfaceVariant);
            p.drawText(r, Qt::AlignCenter, tabText(i));
            if (selected) {
                // At most 64 pixels, and 12 short of the tab's edge on either side when the tab is
                // narrow: a tab of 180 gets 64, a tab of 80 gets 56. With a height of 44,
                // r.bottom() is 43, so the line covers y = 41 to 44.
                const int lineWidth = std::min(r.width() - 24, 64);
                p.setPen(Qt::NoPen);
                p.setBrush(c.primary);
                p.drawRoundedRect(
                    QRectF(r.center().x() - lineWidth / 2.0, r.bottom() - 2, lineWidth, 3), 1.5, 1.5);
            }
        }
    }

private:
    int m_height;
};

QString nameOf(const QJsonObject &entry, QLatin1String key)
{
    return json::toText(entry.value(key));
}

// A missing address and an empty one both become nullopt, so callers have a single case for "no
// avatar".
std::optional<QString> avatarOf(const QJsonObject &entry)
{
    const QString url = json::toText(entry.value(QLatin1String("avatar_url")));
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// m_view is given the members m_myName and m_myAvatarUrl, because the parameters are moved from.
// Both must therefore be declared before m_view in the class. The body builds the narrow layout
// alone; the split view is made by chooseLayout() when the window is first wide enough.
UsersListScreen::UsersListScreen(
    AppContext &context, qint64 myId, QString myName, std::optional<QString> myAvatarUrl, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_myId(myId)
    , m_myName(std::move(myName))
    , m_myAvatarUrl(std::move(myAvatarUrl))
    , m_view(new UsersListScreenView(context, myId, m_myName, m_myAvatarUrl, this))
    , m_chatTabs(new ChatTabsProvider(this))
{
    setObjectName(QString(UsersListRoute::name));
    const auto translateKey = [this](const QString &key) { return translate(key); };

    m_layouts = new QStackedLayout(this);
    m_narrow = new QWidget(this);
    m_narrow->setObjectName(QStringLiteral("narrowLayout"));
    m_layouts->addWidget(m_narrow);
    auto *column = new QVBoxLayout(m_narrow);
    // Kept because chooseLayout() puts the pages back into this column when the window becomes
    // narrow again.
    m_narrowColumn = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_tabs = new HomeTabBar(44, m_narrow);
    m_tabs->setObjectName(QStringLiteral("homeTabs"));
    m_tabs->addTab(translate(QStringLiteral("chats")));
    m_tabs->addTab(translate(QStringLiteral("groups")));
    column->addWidget(m_tabs);

    auto *pages = new QStackedWidget(m_narrow);
    m_pages = pages;
    m_chatsPage = new HomeTabPage(HomeTabPage::Tab::chats, *m_view, translateKey, pages);
    m_groupsPage = new HomeTabPage(HomeTabPage::Tab::groups, *m_view, translateKey, pages);
    pages->addWidget(m_chatsPage);
    pages->addWidget(m_groupsPage);
    column->addWidget(pages, 1);
    m_chatsModel = new ChatListModel(*m_view, translate(QStringLiteral("favorite")), this);
    m_groupsModel = new GroupListModel(*m_view, translate(QStringLiteral("group_chat")), this);
    m_chatsPage->list()->setModel(m_chatsModel);
    m_groupsPage->list()->setModel(m_groupsModel);
    auto *chatRows = new HoverChatTile(context, *m_chatsPage->list(), m_chatsPage->list());
    m_chatsPage->list()->setItemDelegate(chatRows);
    connect(chatRows, &HoverChatTile::tapped, this,
        [this](const QModelIndex &index) { openRow(HomeTabPage::Tab::chats, index.row()); });
    // The menu gets the row's JSON and not its index, as the rows may move while the menu is open.
    connect(chatRows, &HoverChatTile::menuRequested, this, [this](const QModelIndex &index) {
        showUserMenu(index.data(TileListModel::EntryRole).toJsonObject());
    });
    connect(chatRows, &HoverChatTile::togglePinRequested, this,
        [this](const QJsonObject &entry) { m_view->togglePinned(entry); });
    auto *groupRows = new GroupChatTile(context, *m_groupsPage->list(), m_groupsPage->list());
    m_groupsPage->list()->setItemDelegate(groupRows);
    connect(groupRows, &GroupChatTile::tapped, this,
        [this](const QModelIndex &index) { openRow(HomeTabPage::Tab::groups, index.row()); });
    connect(groupRows, &GroupChatTile::menuRequested, this,
        [this](const QModelIndex &index) { showGroupMenu(index.row()); });
    for (HomeTabPage *page : { m_chatsPage, m_groupsPage }) {
        connect(page, &HomeTabPage::swiped, this,
            [this](int direction) { m_view->setCurrentTab(m_view->currentTab() + direction); });
    }
    connect(m_groupsPage, &HomeTabPage::createGroupRequested, this, &UsersListScreen::showCreateGroupDialog);
    for (HomeTabPage *page : { m_chatsPage, m_groupsPage }) {
        connect(page, &HomeTabPage::createFolderRequested, this, &UsersListScreen::showFolderEditor);
        connect(page, &HomeTabPage::manageFoldersRequested, this, &UsersListScreen::openFolders);
    }
    // Connected after the tabs are added: QTabBar reports a current index of 0 when it gets its
    // first tab, and that would overwrite the tab m_view holds.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { m_view->setCurrentTab(index); });

    auto *create = new CreateButton(m_narrow);
    create->setObjectName(QStringLiteral("createButton"));
    create->setAccessibleName(QStringLiteral("Создать группу или чат"));
    create->setToolTip(QStringLiteral("Создать группу или чат"));
    connect(create, &QAbstractButton::clicked, this, &UsersListScreen::createGroupOrChat);
    m_createButton = create;

    // The signals are connected before init(), so a change announced during it already reaches the
    // widgets.
    connect(m_view, &UsersListScreenView::changed, this, &UsersListScreen::onViewChanged);
    m_view->followTabs(*m_chatTabs);
    connect(m_chatTabs, &ChatTabsProvider::changed, this, &UsersListScreen::refreshSplit);
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, &UsersListScreen::refreshSplit);
    // The lists reload on the channel's frames, so the home needs it open.
    context.startSocket();
    m_view->init();
    // Brings tabs, pages and models in line with m_view once, whether or not init() announced a
    // change.
    onViewChanged();
}

// The lifetime ends before m_view is disposed, so a callback set off by the disposal finds its
// guard dead. When the page was taken off the stack first, event() has already made both calls and
// they are repeated here.
UsersListScreen::~UsersListScreen()
{
    m_lifetime.end();
    m_view->dispose();
}

// Belongs to the narrow layout, which is why its buttons pass false for desktop and open full
// pages. The split view has its own search entry and side panel, made in buildSplit().
QWidget *UsersListScreen::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("homeHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 12, 8);
    row->setSpacing(8);
    m_search = new HomeSearchEntry(translate(QStringLiteral("search_chat_contacts")), false, header);
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        detach(hapticTap(), QStringLiteral("UsersListScreen: haptic"));
        openGlobalSearch();
    });
    row->addWidget(m_search, 1);

    auto *assistant = new IconButton(MaterialIcons::smartToy, header);
    assistant->setObjectName(QStringLiteral("assistantButton"));
    assistant->setToolTip(QStringLiteral("ИИ Ассистент"));
    assistant->setAccessibleName(QStringLiteral("ИИ Ассистент"));
    connect(assistant, &QAbstractButton::clicked, this, [this] { openAssistant(false); });
    row->addWidget(assistant);

    auto *settings = new ProfileButton(m_myName, header);
    settings->setObjectName(QStringLiteral("openSettingsButton"));
    settings->setToolTip(QStringLiteral("Настройки профиля"));
    settings->setAccessibleName(QStringLiteral("Настройки профиля"));
    connect(settings, &QAbstractButton::clicked, this, [this] { openSettings(false); });
    row->addWidget(settings);
    return header;
}

QString UsersListScreen::translate(const QString &key) const
{
    return m_context.locale().translate(key);
}

// Setting a tab bar's index emits currentChanged, which calls setCurrentTab() with the tab m_view
// already has, so the round trip settles there. m_splitTabs is null until the split view is built
// and is skipped until then. m_pages is the QStackedWidget from the constructor, which is what the
// static cast relies on.
void UsersListScreen::onViewChanged()
{
    for (QTabBar *tabs : { m_tabs, m_splitTabs }) {
        if (tabs && tabs->currentIndex() != m_view->currentTab())
            tabs->setCurrentIndex(m_view->currentTab());
    }
    static_cast<QStackedWidget *>(m_pages)->setCurrentIndex(m_view->currentTab());
    // Only the split view shows which chat is open beside the list.
    const bool split = isSplit();
    m_chatsModel->setSelectedId(split ? m_view->selectedPeerId() : std::nullopt);
    m_groupsModel->setSelectedId(split ? m_view->selectedGroupId() : std::nullopt);
    m_chatsPage->refresh();
    m_groupsPage->refresh();
    refreshSplit();
}

// The pointer alone is not enough: once built, m_split stays alive while the window is narrow, so
// the layout's current widget has to be compared too.
bool UsersListScreen::isSplit() const
{
    return m_split && m_layouts->currentWidget() == m_split;
}

// Acts when the window crosses the width limit and returns at once for other resizes. There is one
// set of pages for both layouts, so the lists keep their models and delegates when they move from
// one column to the other.
void UsersListScreen::chooseLayout()
{
    const bool wide = isWideWindow(width());
    if (wide == isSplit())
        return;
    if (wide) {
        if (!m_split)
            buildSplit();
        // Added after buildSplit() has put the search row and the tabs into the column, so the
        // pages come below them and take the remaining height.
        m_split->listColumn()->addWidget(m_pages, 1);
        m_layouts->setCurrentWidget(m_split);
    } else {
        m_narrowColumn->addWidget(m_pages, 1);
        m_layouts->setCurrentWidget(m_narrow);
    }
    // Qt hides a widget when its parent changes, so the moved pages have to be shown again.
    m_pages->show();
    // The highlighted row depends on isSplit(), which has just changed: going narrow clears the
    // selection in both models, going wide sets it again.
    onViewChanged();
}

// Runs once, at the first wide width; later switches reuse m_split. The panel and pane actions are
// plain functions without a receiver object that Qt could disconnect, so they carry a guard. They
// pass true for desktop, which sends the chosen screen to the right pane.
void UsersListScreen::buildSplit()
{
    const LifeGuard guard = m_lifetime.guard();
    // Every action runs only while this screen lives.
    const auto action = [this, guard](void (UsersListScreen::*run)()) {
        return [this, guard, run] {
            if (guard.alive())
                (this->*run)();
        };
    };
    DesktopSidePanelActions panel;
    panel.onChats = action(&UsersListScreen::showHome);
    panel.onAssistant = [this, guard] {
        if (guard.alive())
            openAssistant(true);
    };
    panel.onSettings = [this, guard] {
        if (guard.alive())
            openSettings(true);
    };
    panel.onSelectFolder = [this, guard](std::optional<qint64> folderId) {
        if (guard.alive())
            m_view->selectFolder(folderId);
    };
    panel.onToggleCompact = [this, guard] {
        if (guard.alive())
            m_view->toggleSidePanelCompact();
    };
    panel.onCreateFolder = action(&UsersListScreen::createFolderFromSidePanel);
    panel.onExpandChatList = action(&UsersListScreen::expandChatList);
    DesktopEmptyPane::Actions pane;
    pane.onQrCard = action(&UsersListScreen::openQrCard);
    pane.onSavedMessages = [this, guard] {
        if (guard.alive())
            openSavedMessages(true);
    };
    pane.onAssistant = panel.onAssistant;
    pane.onExpandChatList = panel.onExpandChatList;
    m_split = new DesktopSplitView(m_context, *m_view, *m_chatTabs, panel, pane, this);
    m_layouts->addWidget(m_split);
    m_split->setShortcutHandler([this](const QKeyEvent &event) { return handleShortcut(event); });
    connect(m_split, &DesktopSplitView::sideScreenCloseRequested, this, &UsersListScreen::closeSideScreen);

    m_splitSearch = new HomeSearchEntry(translate(QStringLiteral("search_chat_contacts")), true, m_split);
    connect(m_splitSearch, &QAbstractButton::clicked, this, [this] {
        detach(hapticTap(), QStringLiteral("UsersListScreen: haptic"));
        openGlobalSearch();
    });
    auto *searchRow = new QWidget(m_split);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 12, 12, 8);
    searchLayout->addWidget(m_splitSearch);
    m_split->listColumn()->addWidget(searchRow);
    m_splitTabs = new HomeTabBar(38, m_split);
    m_splitTabs->setObjectName(QStringLiteral("homeTabs"));
    m_splitTabs->addTab(translate(QStringLiteral("chats")));
    m_splitTabs->addTab(translate(QStringLiteral("groups")));
    // Set before the connection below, so that preparing the bar does not write a tab back to
    // m_view.
    m_splitTabs->setCurrentIndex(m_view->currentTab());
    connect(m_splitTabs, &QTabBar::currentChanged, this, [this](int index) { m_view->setCurrentTab(index); });
    m_split->listColumn()->addWidget(m_splitTabs);
}

// Does nothing in the narrow layout. Changes that arrive there are caught up by the
// onViewChanged() call at the end of chooseLayout().
void UsersListScreen::refreshSplit()
{
    if (isSplit())
        m_split->refresh(m_sideScreen);
}

void UsersListScreen::showHome()
{
    m_view->showHome(*m_chatTabs);
}

void UsersListScreen::expandChatList()
{
    detach(hapticConfirm(), QStringLiteral("UsersListScreen: haptic"));
    m_view->expandChatList();
}

// deleteLater() lets a handler that is still running inside the side screen return first. The
// pointer is cleared before m_view is told, so a refresh set off by that call no longer passes the
// old screen to the split view.
void UsersListScreen::closeSideScreen()
{
    if (m_sideScreen) {
        m_sideScreen->hide();
        m_sideScreen->deleteLater();
        m_sideScreen = nullptr;
    }
    m_view->closeSideScreen();
}

void UsersListScreen::openSavedMessages(bool desktop)
{
    const QString title = translate(QStringLiteral("favorite"));
    QJsonObject entry = m_view->savedMessagesEntry(title);
    openUserChat(entry, title, desktop);
}

void UsersListScreen::openQrCard()
{
    detach(openQrCardTask(), QStringLiteral("UsersListScreen: QR card"));
}

// The layout is asked for after the wait: if the window was resized while the handle was loading,
// the card opens in the way that fits the present width.
QCoro::Task<void> UsersListScreen::openQrCardTask()
{
    const LifeGuard guard = m_lifetime.guard();
    const QString handle = co_await m_view->ownHandle();
    if (!guard.alive())
        co_return;
    const ProfileQrScreenArguments arguments { handle, m_myId };
    openChat(m_context.screens().create<ProfileQrRoute>(arguments), isSplit(), {}, QString(ProfileQrRoute::name));
}

void UsersListScreen::createFolderFromSidePanel()
{
    showFolderEditor();
}

// The row is checked against the model's present count, as the list can have become shorter since
// the index was made. A row outside it is ignored.
void UsersListScreen::openRow(HomeTabPage::Tab tab, int row)
{
    if (tab == HomeTabPage::Tab::chats) {
        if (row < 0 || row >= m_chatsModel->rowCount())
            return;
        // Copies: opening clears the badge, which changes the rows.
        const QJsonObject entry = m_chatsModel->entry(row);
        openUserChat(entry, QString(m_chatsModel->values(row).name), isSplit());
        return;
    }
    if (row < 0 || row >= m_groupsModel->rowCount())
        return;
    const GroupTileValues values = m_groupsModel->values(row);
    const QJsonObject entry = m_groupsModel->entry(row);
    openGroupChat(entry, values.name, values.channel, values.role, isSplit());
}

// Takes over the screen on every path: it is pushed, deleted or kept as m_sideScreen. A null
// screen is allowed, and openUserChat() and openGroupChat() pass one for the split view. In a
// narrow window a tapped user's row arrives with a chat screen, has its unread count cleared and
// is pushed. In a wide one it arrives with null, any side screen is removed and m_view is told
// which peer to show.
void UsersListScreen::openChat(
    QWidget *screen, bool desktop, const OpenChatRequest &request, const QString &screenType)
{
    if (request.opensConversation())
        m_view->clearUnread(request.peerId, request.groupId);
    if (!desktop) {
        if (screen)
            detach(pushAndReload(screen), QStringLiteral("UsersListScreen: open"));
        return;
    }
    // A new side screen replaces the one shown; a chat replaces either.
    if (m_sideScreen) {
        m_sideScreen->hide();
        m_sideScreen->deleteLater();
        m_sideScreen = nullptr;
    }
    if (request.opensConversation()) {
        // The right pane builds its own chat screen from the selected tab.
        delete screen;
    } else if (screen) {
        // Held hidden as a child of this screen until refreshSplit() hands it to the split view.
        m_sideScreen = screen;
        screen->setParent(this);
        screen->hide();
    }
    // Called after m_sideScreen has been settled, because a change it announces would refresh the
    // split view with whatever the pointer holds then.
    m_view->showInPane(*m_chatTabs, screenType, request);
    refreshSplit();
}

// Owns the page until the navigator gets it, so without a navigator the page is deleted here. The
// wait lasts until the page gives its result, that is until it has been closed.
QCoro::Task<void> UsersListScreen::pushAndReload(QWidget *page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        co_return;
    }
    const LifeGuard guard = m_lifetime.guard();
    co_await navigator->pushForResult(page);
    // Whatever happened there (messages read, a group left), the lists are
    // asked again; not when the home itself has gone with it.
    if (!Navigator::mounted(guard, this))
        co_return;
    detach(m_view->loadData(), QStringLiteral("UsersListScreen: load"));
}

// An entry without a readable id gives peer 0, so request.peerId always has a value when it is
// read below. The screen is created for the narrow layout alone, since the right pane makes its
// own.
void UsersListScreen::openUserChat(const QJsonObject &entry, const QString &name, bool desktop)
{
    OpenChatRequest request;
    request.peerId = json::toInt(entry.value(QLatin1String("id"))).value_or(0);
    request.name = name;
    request.avatarUrl = avatarOf(entry).value_or(QString());
    QWidget *screen = nullptr;
    if (!desktop) {
        ChatScreenArguments arguments;
        arguments.peerId = *request.peerId;
        arguments.title = name;
        arguments.avatarUrl = avatarOf(entry);
        screen = m_context.screens().create<ChatRoute>(arguments);
    }
    openChat(screen, desktop, request, QString(ChatRoute::name));
}

void UsersListScreen::openGroupChat(
    const QJsonObject &entry, const QString &name, bool isChannel, const QString &role, bool desktop)
{
    OpenChatRequest request;
    request.groupId = json::toInt(entry.value(QLatin1String("id"))).value_or(0);
    request.name = name;
    request.avatarUrl = avatarOf(entry).value_or(QString());
    request.isGroup = true;
    request.isChannel = isChannel;
    // A row without a role is opened as a plain member. The same value goes into the request and
    // the screen's arguments, so both layouts agree on it.
    request.role = role.isEmpty() ? QStringLiteral("member") : role;
    QWidget *screen = nullptr;
    if (!desktop) {
        ChatScreenArguments arguments;
        arguments.peerId = 0;
        arguments.groupId = request.groupId;
        arguments.title = name;
        arguments.avatarUrl = avatarOf(entry);
        arguments.isGroup = true;
        arguments.isChannel = isChannel;
        arguments.role = request.role;
        screen = m_context.screens().create<ChatRoute>(arguments);
    }
    openChat(screen, desktop, request, QString(ChatRoute::name));
}

void UsersListScreen::openUserProfile(const QJsonObject &entry, bool desktop)
{
    UserProfileScreenArguments arguments;
    arguments.userId = json::toInt(entry.value(QLatin1String("id"))).value_or(0);
    openChat(m_context.screens().create<UserProfileRoute>(arguments), desktop, {},
        QString(UserProfileRoute::name));
}

void UsersListScreen::openGroupSettings(
    const QJsonObject &entry, const QString &name, bool isChannel, bool desktop)
{
    GroupSettingsScreenArguments arguments;
    arguments.groupId = json::toInt(entry.value(QLatin1String("id"))).value_or(0);
    arguments.name = name;
    // The settings take a plain string, so nameOf() reads the address here and a missing one stays
    // empty instead of becoming nullopt.
    arguments.avatarUrl = nameOf(entry, QLatin1String("avatar_url"));
    arguments.isChannel = isChannel;
    openChat(m_context.screens().create<GroupSettingsRoute>(arguments), desktop, {},
        QString(GroupSettingsRoute::name));
}

void UsersListScreen::openAssistant(bool desktop)
{
    QWidget *screen = m_context.screens().create<AiChatRoute>();
    openChat(screen, desktop, {}, QString(AiChatRoute::name));
}

void UsersListScreen::openSettings(bool desktop)
{
    detach(hapticConfirm(), QStringLiteral("UsersListScreen: haptic"));
    // The settings screen keeps the logout callback for as long as it is open, so the callback
    // checks that the home is still there before it uses it.
    const LifeGuard guard = m_lifetime.guard();
    const SettingsScreenArguments arguments { [this, guard] {
        if (guard.alive())
            logout();
    } };
    openChat(m_context.screens().create<SettingsRoute>(arguments), desktop, {}, QString(SettingsRoute::name));
}

// Like openFolders(), this pushes a full page in both layouts and leaves the right pane as it is.
// The lists are reloaded when the page closes.
void UsersListScreen::openGlobalSearch()
{
    detach(pushAndReload(m_context.screens().create<GlobalSearchRoute>()),
        QStringLiteral("UsersListScreen: search"));
}

void UsersListScreen::openFolders()
{
    detach(pushAndReload(m_context.screens().create<ChatFoldersRoute>()),
        QStringLiteral("UsersListScreen: folders"));
}

// Gives dialogs and menus a reload they may call at any later time: after the home's lifetime has
// ended the call does nothing.
std::function<void()> UsersListScreen::reloadAction()
{
    const LifeGuard guard = m_lifetime.guard();
    return [this, guard] {
        if (guard.alive())
            detach(m_view->loadData(), QStringLiteral("UsersListScreen: load"));
    };
}

// Hands the menus two kinds of refresh: the first reads the local lists again, the second runs the
// full loadData().
ChatMenuHome UsersListScreen::menuHome()
{
    const LifeGuard guard = m_lifetime.guard();
    const Callback reloadPrefs = [this, guard] {
        if (guard.alive())
            detach(m_view->loadLocalPrefs(), QStringLiteral("UsersListScreen: local lists"));
    };
    return { this, m_view, reloadPrefs, reloadAction() };
}

// The entry is captured by value because the menu outlasts this call. isSplit() is asked when the
// profile is chosen, so a resize while the menu is open is taken into account.
void UsersListScreen::showUserMenu(const QJsonObject &entry)
{
    const LifeGuard guard = m_lifetime.guard();
    const Callback openProfile = [this, guard, entry] {
        if (guard.alive())
            openUserProfile(entry, isSplit());
    };
    detach(ChatListMenus::showUserMenu(menuHome(), entry, openProfile), QStringLiteral("UsersListScreen: menu"));
}

// The row number is used up before the menu opens. The entry, name and channel flag are copied
// into the callback, since a reload meanwhile could put another group at the same row.
void UsersListScreen::showGroupMenu(int row)
{
    if (row < 0 || row >= m_groupsModel->rowCount())
        return;
    const QJsonObject entry = m_groupsModel->entry(row);
    const GroupTileValues values = m_groupsModel->values(row);
    const LifeGuard guard = m_lifetime.guard();
    const Callback openSettings = [this, guard, entry, name = QString(values.name), channel = values.channel] {
        if (guard.alive())
            openGroupSettings(entry, name, channel, isSplit());
    };
    detach(ChatListMenus::showGroupMenu(menuHome(), entry, openSettings), QStringLiteral("UsersListScreen: menu"));
}

void UsersListScreen::showFolderEditor()
{
    const Callback reload = reloadAction();
    detach(showFolderEditorDialog(this, m_context, { m_view->users(), m_view->groups(), reload }),
        QStringLiteral("UsersListScreen: folder editor"));
}

void UsersListScreen::createGroupOrChat()
{
    showCreateGroupDialog();
}

// The dialog gets a way to the join dialog as a callback, so that one is also opened by the home,
// through showModal().
void UsersListScreen::showCreateGroupDialog()
{
    const LifeGuard guard = m_lifetime.guard();
    const Callback reload = reloadAction();
    const Callback joinByCode = [this, guard] {
        if (guard.alive())
            showJoinByCodeDialog();
    };
    detach(showModal(
               m_context.screens().create<CreateGroupDialogRoute>({ m_view->users(), reload, joinByCode })),
        QStringLiteral("UsersListScreen: create group"));
}

void UsersListScreen::showJoinByCodeDialog()
{
    const Callback reload = reloadAction();
    detach(showModal(m_context.screens().create<JoinByCodeDialogRoute>({ reload })),
        QStringLiteral("UsersListScreen: join by code"));
}

// Owns the dialog until the navigator gets it and deletes it when there is none. The haptic comes
// after that check, so it is not felt when no dialog appears.
QCoro::Task<void> UsersListScreen::showModal(QWidget *dialog)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete dialog;
        co_return;
    }
    detach(hapticConfirm(), QStringLiteral("UsersListScreen: haptic"));
    co_await navigator->showDialog(dialog, true);
}

// Returns true when the key was used. Other event types are refused first, so the release of a key
// does not open a second page. On macOS Qt reports Command as Control and the Control key as Meta,
// so either of them works with K and N there.
bool UsersListScreen::handleShortcut(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    // Joins the keyboard's present state with the modifiers of the event, so a held key counts if
    // either of them reports it.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers() | event.modifiers();
    if (!(held & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    if (event.key() == Qt::Key_K) {
        openGlobalSearch();
        return true;
    }
    if (event.key() == Qt::Key_N) {
        showCreateGroupDialog();
        return true;
    }
    return false;
}

// The local sign-out comes before the login page is created, so that page starts without the old
// session. The sign-out takes place even when no navigator is found; just the change of page is
// left out then.
void UsersListScreen::logout()
{
    detach(hapticAlert(), QStringLiteral("UsersListScreen: haptic"));
    signOutLocally(m_context);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(m_context.screens().create<LoginRoute>());
}

// m_wasMounted is set at the first show under a navigator. Without it, a parent change before the
// page is mounted would look like a removal, and the home would be disposed of before it was ever
// seen.
bool UsersListScreen::event(QEvent *event)
{
    if (event->type() == QEvent::Show && Navigator::of(this))
        m_wasMounted = true;
    // A page taken off the stack waits for its deletion without a parent:
    // from then on nothing it started may touch it, nor the context, which
    // may go first.
    if (event->type() == QEvent::ParentChange && m_wasMounted && !Navigator::of(this)) {
        // The same order as in the destructor: guards go dead first, then m_view is disposed.
        m_lifetime.end();
        m_view->dispose();
    }
    return QWidget::event(event);
}

void UsersListScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().pageBackground());
}

// The button keeps 16 pixels from the right and bottom edges: in a home of 400 by 800 the 56 pixel
// button goes to 328, 728. It is raised after chooseLayout(), because pages moved back into the
// narrow column become its topmost child and would cover it.
void UsersListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseLayout();
    m_createButton->move(width() - m_createButton->width() - 16, height() - m_createButton->height() - 16);
    m_createButton->raise();
}
