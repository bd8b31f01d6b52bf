/*
 * Lays out the side panel, the chat list and the right pane in a row, with a resize handle after
 * each of the first two. The refresh method is the one path for state: it reads the settings, the
 * home's view and the chat tabs, passes inputs to the panel, sizes the list and picks the pane's
 * page. This class creates and discards the chat screen, while the side screen is handed in by the
 * caller and only shown or hidden here. While the view is visible, an application-wide filter
 * offers key presses to the shortcut handler.
 */
#include "home/ui/desktop_split_view.h"

#include "conversation/chat_tabs_provider.h"
#include "conversation/ui/chat_screen.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/async/clock.h"
#include "core/ui/navigation/back_scope.h"
#include "core/ui/navigation/close_request.h"
#include "core/ui/widgets/panel_resize_handle.h"
#include "home/users_list_screen_view.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The width is passed in separately because it must already be within limits, while the rest is
// copied from the view as it stands.
DesktopSidePanelInputs panelInputs(const UsersListScreenView &view, const ChatTabsProvider &chats, double width)
{
    DesktopSidePanelInputs inputs;
    inputs.isCompact = view.isSidePanelCompact();
    inputs.width = width;
    inputs.isChatsSelected = view.isChatsSelected(chats);
    inputs.isAssistantSelected = view.isAssistantOpen();
    inputs.isSettingsSelected = view.isSettingsOpen();
    inputs.folders = view.folders();
    inputs.selectedFolderId = view.selectedFolderId();
    inputs.users = view.users();
    inputs.groups = view.groups();
    return inputs;
}

QVBoxLayout *bareColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

// The list is an inner widget within a container, and folding animates the container's width
// alone. The pane stacks three pages, the empty one first, so that page shows until a refresh
// chooses another.
DesktopSplitView::DesktopSplitView(AppContext &context, UsersListScreenView &view, ChatTabsProvider &chats,
    DesktopSidePanelActions panelActions, DesktopEmptyPane::Actions paneActions, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_view(view)
    , m_chats(chats)
    , m_panel(new DesktopSidePanel(context, std::move(panelActions), this))
    , m_sideHandle(new PanelResizeHandle(true, context.appSettings(), this))
    , m_listContainer(new QWidget(this))
    , m_listInner(new QWidget(m_listContainer))
    , m_listColumn(bareColumn(m_listInner))
    , m_listHandle(new PanelResizeHandle(false, context.appSettings(), this))
    , m_pane(new QWidget(this))
    , m_paneStack(new QStackedLayout(m_pane))
    , m_empty(new DesktopEmptyPane(std::move(paneActions), m_pane))
    , m_sideHolder(new QWidget(m_pane))
    , m_sideColumn(bareColumn(m_sideHolder))
    , m_chatHolder(new QWidget(m_pane))
    , m_chatColumn(bareColumn(m_chatHolder))
    , m_listAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktopSplitView"));
    // The view needs a focus policy of its own to take the focus on its first showing.
    setFocusPolicy(Qt::StrongFocus);
    m_listContainer->setObjectName(QStringLiteral("chatListColumn"));
    m_pane->setObjectName(QStringLiteral("rightPane"));
    m_sideHolder->setObjectName(QStringLiteral("sideScreenHolder"));
    m_chatHolder->setObjectName(QStringLiteral("paneChatHolder"));
    bareColumn(m_listContainer)->addWidget(m_listInner);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_panel);
    row->addWidget(m_sideHandle);
    row->addWidget(m_listContainer);
    row->addWidget(m_listHandle);
    // The pane takes what the columns leave: on a narrow window its screen
    // is squeezed rather than the list the person sized being cut.
    m_pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_pane, 1);
    m_paneStack->addWidget(m_empty);
    m_paneStack->addWidget(m_sideHolder);
    m_paneStack->addWidget(m_chatHolder);

    m_listAnimation->setDuration(kListAnimationMs);
    m_listAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_listAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &v) { m_listContainer->setFixedWidth(v.toInt()); });

    // The side screen's own way out, and the platform's back while it shows:
    // the home stays, only the pane changes.
    const auto ownsSide = [this](const QWidget *widget) {
        // Accepts the side screen itself or any widget inside it, so a close request may start
        // from a nested part.
        return m_side && widget && (widget == m_side || m_side->isAncestorOf(widget));
    };
    new ClosePane(m_sideHolder, [this, ownsSide](QWidget *screen, const QVariant &) {
        if (!ownsSide(screen))
            return false;
        // Nothing is closed here: the signal asks the owner to drop the side screen, and the pane
        // changes at the next refresh.
        Q_EMIT sideScreenCloseRequested();
        return true;
    });
    new BackScope(m_sideHolder, [this] {
        // Back is taken only while the side screen is the page on top. With a chat open over it
        // the answer is false, so the hidden screen is not closed unseen.
        if (!isVisible() || !m_side || m_paneStack->currentWidget() != m_sideHolder)
            return false;
        Q_EMIT sideScreenCloseRequested();
        return true;
    });
}

DesktopSplitView::~DesktopSplitView()
{
    // Covers a view destroyed while still shown, when no hide event has taken the filter off.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

// Turns a stored width into a usable one: below the minimum it becomes the minimum, above the
// maximum the maximum.
double DesktopSplitView::laidOutWidth(double stored, bool sidePanel)
{
    const double low = sidePanel ? PanelResizeHandleView::kMinSidebarWidth : PanelResizeHandleView::kMinChatListWidth;
    const double high = sidePanel ? PanelResizeHandleView::kMaxSidebarWidth : PanelResizeHandleView::kMaxChatListWidth;
    // Tested before the clamp, because comparisons with NaN are false and std::clamp would pass it
    // on to the rounding.
    if (std::isnan(stored))
        return sidePanel ? AppSettingsProvider::kDefaultSidebarWidth : AppSettingsProvider::kDefaultChatListWidth;
    return std::clamp(stored, low, high);
}

// Gives the screen inside the holder, not the holder, so callers see what the person sees.
QWidget *DesktopSplitView::paneContent() const
{
    QWidget *current = m_paneStack->currentWidget();
    if (current == m_chatHolder)
        return m_chat;
    if (current == m_sideHolder)
        return m_side;
    return m_empty;
}

int DesktopSplitView::localHour() const
{
    return m_context.clock().now().toLocalTime().time().hour();
}

// Brings the view in line with the current state and may be called again at any time. The chat is
// settled before the page is chosen, since the choice depends on whether a chat screen exists. A
// null side screen means there is none.
void DesktopSplitView::refresh(QWidget *sideScreen)
{
    const AppSettingsProvider &settings = m_context.appSettings();
    m_panel->setInputs(panelInputs(m_view, m_chats, laidOutWidth(settings.sidebarWidth(), true)));
    refreshListWidth();
    refreshChat();

    if (m_side != sideScreen) {
        // The old screen is hidden only if it still sits in the holder; one that has moved to
        // another parent is left alone. It is not deleted, as it belongs to the caller.
        if (m_side && m_side->parentWidget() == m_sideHolder)
            m_side->hide();
        m_side = sideScreen;
        if (m_side) {
            m_sideColumn->addWidget(m_side);
            m_side->show();
        }
    }
    const bool collapsed = settings.isChatListCollapsed();
    m_empty->setChatListCollapsed(collapsed);
    m_empty->setGreeting(m_view.greeting(localHour()));
    // A chat wins over a side screen. The side page also needs the view to name one, so a widget
    // still passed in after the name was cleared gives way to the empty pane.
    if (m_chat)
        m_paneStack->setCurrentWidget(m_chatHolder);
    else if (m_side && !m_view.sideScreen().isEmpty())
        m_paneStack->setCurrentWidget(m_sideHolder);
    else
        m_paneStack->setCurrentWidget(m_empty);
}

// The tab's key decides whether the screen is kept: the same key leaves it untouched with all its
// state, another replaces it. If the key is unchanged but the screen is gone, a new one is made.
void DesktopSplitView::refreshChat()
{
    const int index = m_chats.selectedIndex();
    // An index of -1, or 2 with only two tabs, counts as no selection and gives an empty key.
    const bool selected = index >= 0 && index < m_chats.tabs().size();
    const QString key = selected ? m_chats.tabs().at(index).key : QString();
    if (key == m_chatKey && (m_chat || key.isEmpty()))
        return;
    if (m_chat) {
        // Its tab strip may be running the click that got here.
        m_chat->hide();
        m_chat->deleteLater();
        // Cleared at once, so refresh does not take the outgoing screen for an open chat while its
        // deletion is pending.
        m_chat = nullptr;
    }
    m_chatKey = key;
    if (!selected)
        return;
    const ChatTab &tab = m_chats.tabs().at(index);
    ChatScreenArguments arguments;
    arguments.peerId = tab.peerId;
    arguments.groupId = tab.groupId;
    arguments.title = tab.title;
    if (!tab.avatarUrl.isEmpty())
        arguments.avatarUrl = tab.avatarUrl;
    arguments.isGroup = tab.isGroup;
    arguments.isChannel = tab.isChannel;
    arguments.role = tab.role;
    m_chat = m_context.screens().create<ChatRoute>(arguments);
    // The registry returns a general widget, so the tabs are handed over only when it really is a
    // chat screen.
    if (auto *chat = qobject_cast<ChatScreen *>(m_chat.data()))
        chat->setTabHolder(&m_chats);
    m_chatColumn->addWidget(m_chat);
}

// A change of the folded state slides, a new width during a slide moves its end, and anything else
// is applied at once so that a drag keeps up with the pointer.
void DesktopSplitView::refreshListWidth()
{
    const AppSettingsProvider &settings = m_context.appSettings();
    const bool collapsed = settings.isChatListCollapsed();
    const int target = collapsed ? 0 : int(std::lround(laidOutWidth(settings.chatListWidth(), false)));
    m_listInner->setMinimumWidth(0);
    // Folded, the column takes no pointer input while it slides away.
    m_listContainer->setAttribute(Qt::WA_TransparentForMouseEvents, collapsed);
    // On the first call there is no earlier state to compare with, so the column takes its width
    // without sliding in.
    const bool folding = m_builtCollapsed && *m_builtCollapsed != collapsed;
    m_builtCollapsed = collapsed;
    if (folding && isVisible()) {
        m_listAnimation->stop();
        // Starts from the width of the moment, so a change of mind is smooth: folding from 320 and
        // reversed at 150, it grows from 150 back to 320.
        m_listAnimation->setStartValue(m_listContainer->width());
        m_listAnimation->setEndValue(target);
        m_listAnimation->start();
        return;
    }
    if (m_listAnimation->state() == QAbstractAnimation::Running) {
        m_listAnimation->setEndValue(target);
        return;
    }
    m_listContainer->setFixedWidth(target);
}

void DesktopSplitView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    // Focus is taken on the first showing only; later ones leave it where the person had it.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void DesktopSplitView::hideEvent(QHideEvent *event)
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QWidget::hideEvent(event);
}

// Installed on the application, so it sees events for other windows and for objects that are not
// widgets. The type check has to come before the cast, and the ancestor test limits shortcuts to
// this view's own widgets. Returning true keeps a handled key from reaching the focused widget.
bool DesktopSplitView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_shortcuts && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if ((widget == this || isAncestorOf(widget)) && m_shortcuts(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
