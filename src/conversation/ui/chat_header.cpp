/*
 * Builds the bar above an open chat and keeps it in step with the chat, the settings, the window's
 * width and the pages beneath. Signals and events end in refresh(), which compares a fresh shown()
 * with the snapshot in m_built and calls rebuild() when they differ; rebuild() empties the row and
 * fills it again from left to right. Clicks go to ChatProvider, the settings or the Navigator, and
 * the bar follows through their change signals. Work that has to wait runs in detached coroutines,
 * which must make sure after a wait that the header still exists before they touch it.
 */
#include "conversation/ui/chat_header.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/ui/chat_header_ai_search_dialog.h"
#include "conversation/ui/chat_header_avatar.h"
#include "conversation/ui/chat_header_call_sheet.h"
#include "conversation/ui/chat_header_menu.h"
#include "conversation/ui/chat_header_menu_row.h"
#include "conversation/ui/chat_header_online_dot.h"
#include "conversation/ui/chat_header_style.h"
#include "conversation/ui/chat_header_title_area.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "conversation/conversation_routes.h"
#include "core/app/core_routes.h"
#include "core/app/wide_window.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/network_image_cache.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/ui/navigation/back_scope.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/report_failure.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/glass_panel.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/letter_avatar.h"
#include "core/ui/widgets/marquee_text.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "security/ui/key_compare_dialog.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

using ChatHeaderStyle::green;
using ChatHeaderStyle::pulse;

// The glass bar, its row and the hairline are made once here and stay; what stands in the row is
// replaced by each rebuild(). The chat is not owned and may go first, which is why later code
// tests m_chat before using it.
ChatHeader::ChatHeader(
    AppContext &context, ChatProvider &chat, QString title, std::optional<QString> avatarUrl, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_chat(&chat)
    , m_title(std::move(title))
    , m_avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("chatHeader"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("chatHeaderBar"));
    m_row = new QHBoxLayout(bar);
    m_row->setContentsMargins(4, 6, 8, 6);
    m_row->setSpacing(4);
    auto *glass = new GlassPanel(bar, 0, QMargins(), std::nullopt, this);
    glass->setObjectName(QStringLiteral("chatHeaderGlass"));
    // A top bar lies flat on the screen: no shadow under it (and no
    // off-screen pass for every repaint of the scrolling title).
    glass->setGraphicsEffect(nullptr);
    m_column->addWidget(glass);
    m_divider = new QFrame(this);
    m_divider->setObjectName(QStringLiteral("chatHeaderDivider"));
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFixedHeight(1);
    // A plain QFrame line is drawn in the WindowText colour, so the palette carries it. The frame
    // is not among the parts rebuild() replaces, so changeEvent() has to set this colour again for
    // a new theme.
    QPalette hairline = m_divider->palette();
    hairline.setColor(QPalette::WindowText, AppTheme::current().scheme().outlineVariant);
    m_divider->setPalette(hairline);
    m_column->addWidget(m_divider);
    connect(&chat, &ChatProvider::changed, this, &ChatHeader::refresh);
    connect(&context.appSettings(), &AppSettingsProvider::changed, this, &ChatHeader::refresh);
    // Going back closes an open search first and answers true. With no search open, or with the
    // chat gone, it answers false and changes nothing.
    new BackScope(this, [this] {
        if (!m_chat || !m_chat->searching())
            return false;
        m_chat->toggleSearch();
        return true;
    });
    // Has to come last: rebuild() fills m_row and, through updateBottom(), shows or hides
    // m_divider, so both must exist by now.
    rebuild();
}

ChatHeader::~ChatHeader()
{
    // The strip goes with the header's children, after this header's own
    // members: it must not call back into them.
    if (m_tabStrip)
        disconnect(m_tabStrip, nullptr, this, nullptr);
}

// A chat with oneself is the saved messages. The group test is needed because a group has no peer,
// so its peer id must not be taken for a person's.
bool ChatHeader::isSavedMessages(const ChatProvider &chat)
{
    return chat.myId() == chat.peerId() && !chat.isGroup();
}

// Goes by the shown title, not by an id. Case and outer spaces do not count: " @News " becomes
// "@news" and matches, while "news" does not.
bool ChatHeader::isNewsAccount(const QString &shownTitle)
{
    const QString name = shownTitle.toLower().trimmed();
    return name == QLatin1String("velmora news") || name == QLatin1String("@news");
}

// The entries come in the order they are shown, and their first strings are the keys
// onMenuAction() compares with, so a key must change in both places. A narrow bar in a one-to-one
// chat that is not blocked gives search, ai_search, toggle_mute, clear and toggle_block; a wide
// bar in a group gives ai_search and toggle_mute.
QList<ChatHeader::MenuEntry> ChatHeader::menuEntries(
    const ChatProvider &chat, bool wideActions, const LocaleProvider &locale)
{
    QList<MenuEntry> entries;
    // A wide bar has its own search button, see buildActions(), so the entry is needed just where
    // that button is left out.
    if (!wideActions)
        entries.append(
            { QStringLiteral("search"), QStringLiteral("Поиск сообщений"), MaterialIcons::search, {} });
    entries.append({ QStringLiteral("ai_search"), QStringLiteral("Спросить ИИ"), MaterialIcons::autoAwesome,
        QColor::fromRgba(ChatHeaderStyle::kAiPurple) });
    // Label and icon name what a press will do, not the present state: a muted chat offers to turn
    // the sound on.
    const bool muted = chat.isMuted();
    entries.append({ QStringLiteral("toggle_mute"),
        muted ? QStringLiteral("Включить звук") : QStringLiteral("Заглушить"),
        muted ? MaterialIcons::notifications : MaterialIcons::notificationsOff, {} });
    // A group or a channel has no peer: clearing there would ask the server
    // for the history with user 0 and empty the list for nothing.
    if (!chat.isGroup())
        entries.append({ QStringLiteral("clear"), locale.translate(QStringLiteral("clear_history")),
            MaterialIcons::deleteSweep, {} });
    // Blocking needs another person, so the saved messages, which may be cleared above, drop out
    // here.
    if (!chat.isGroup() && !isSavedMessages(chat)) {
        if (chat.blockedByMe())
            entries.append({ QStringLiteral("toggle_block"), QStringLiteral("Разблокировать"),
                MaterialIcons::lockOpen, green() });
        else
            entries.append({ QStringLiteral("toggle_block"), locale.translate(QStringLiteral("block")),
                MaterialIcons::block, AppTheme::current().scheme().error });
    }
    return entries;
}

// The first match wins: news, then saved messages, then the icon for the kind of chat, and only
// this last one can get a picture over it. The widget is returned at once; a picture that is not
// held yet arrives later. The name feeds nothing but the gradient.
QWidget *ChatHeader::buildAvatar(AppContext &context, const std::optional<QString> &avatarUrl, bool isChannel,
    bool isGroup, const QString &name, int radius, bool saved, bool news, QWidget *parent)
{
    const ColorScheme &colors = AppTheme::current().scheme();
    ChatHeaderAvatar *circle = nullptr;
    if (news) {
        QColor faded = colors.primary;
        faded.setAlphaF(0.85);
        circle = new ChatHeaderAvatar(radius, colors.primary, faded, MaterialIcons::newspaper, 1.0, parent);
        circle->setObjectName(QStringLiteral("newsAvatar"));
        return circle;
    }
    const AvatarGradient gradient = avatarGradientFor(name);
    if (saved) {
        circle = new ChatHeaderAvatar(
            radius, gradient.first, gradient.second, MaterialIcons::bookmark, 1.1, parent);
        circle->setObjectName(QStringLiteral("savedAvatar"));
        return circle;
    }
    // The channel is asked about first because a channel can count as a group too; the other way
    // round it would get the group's icon.
    const char16_t kind
        = isChannel ? MaterialIcons::campaign : (isGroup ? MaterialIcons::groups : MaterialIcons::person);
    circle = new ChatHeaderAvatar(radius, gradient.first, gradient.second, kind, 1.0, parent);
    circle->setObjectName(QStringLiteral("kindAvatar"));
    if (!avatarUrl || avatarUrl->isEmpty())
        return circle;
    circle->setObjectName(QStringLiteral("pictureAvatar"));
    const QString url = context.api().normalizeMediaUrl(*avatarUrl);
    NetworkImageCache &cache = context.imageCache();
    // The peek and the load must ask for the same size; a radius of 20 gives 40 x 40.
    const QSize display(2 * radius, 2 * radius);
    // Each rebuild() makes a new avatar, so a picture already in the cache is set right away,
    // without passing through the loading state.
    const QImage held = cache.peek(url, display);
    if (!held.isNull()) {
        circle->setPicture(held);
        return circle;
    }
    circle->setLoading(true);
    // The lambda captures nothing on purpose: the lambda object is gone when this function
    // returns, while the coroutine may still be waiting. Its parameters live on in the coroutine
    // frame. The cache goes in by reference and must outlive the load; the avatar is held by a
    // QPointer, since a rebuild may delete it meanwhile.
    auto load = [](NetworkImageCache &cache, QString url, QSize display,
                    QPointer<ChatHeaderAvatar> target) -> QCoro::Task<void> {
        QImage picture;
        try {
            picture = co_await cache.load(url, display);
        } catch (...) {
            // A failed picture leaves the kind icon in its place.
        }
        if (!target)
            co_return;
        // Ends the loading state before looking at the result, so a failed load does not leave the
        // avatar loading.
        target->setLoading(false);
        if (!picture.isNull())
            target->setPicture(picture);
    };
    detach(load(cache, url, display, circle), QStringLiteral("ChatHeader: avatar"));
    return circle;
}

// For display only: the saved messages get a translated name here, while the pages opened from the
// header are given m_title.
QString ChatHeader::shownTitle() const
{
    if (m_chat && isSavedMessages(*m_chat))
        return m_context.locale().translate(QStringLiteral("favorite"));
    return m_title;
}

// A missing chat takes the group's branch, which keeps the pointer from being read. Channels that
// count as groups get the same text.
QString ChatHeader::presenceText() const
{
    if (!m_chat || m_chat->isGroup())
        return QStringLiteral("групповой чат");
    return m_chat->peerOnline() ? QStringLiteral("в сети") : QStringLiteral("был(а) недавно");
}

// Judged by the whole window's width, not the header's own, which is why eventFilter() listens to
// the window.
bool ChatHeader::desktop() const
{
    return window() && isWideWindow(window()->width());
}

// A narrow window gets the arrow in any case. A wide one gets it only with a page beneath this
// one; otherwise rebuild() puts the chat list toggle there.
bool ChatHeader::showsBackArrow() const
{
    if (!desktop())
        return true;
    const Navigator *navigator = Navigator::of(this);
    return navigator && navigator->hasPageBeneath(this);
}

bool ChatHeader::wideActions() const
{
    return window() && window()->width() > kWideActionsWidth;
}

// Folds both width limits into one number: 2 for a desktop layout, 1 for a bar with separate
// action buttons, 0 for a narrow one. A resize within a class leaves shown() equal and costs no
// rebuild.
int ChatHeader::widthClass() const
{
    return desktop() ? 2 : (wideActions() ? 1 : 0);
}

// Takes the strip over as a child and deletes the one before it; null just removes the old one.
// Passing the present strip again must do nothing, or it would be deleted and then used.
void ChatHeader::setTabStrip(QWidget *strip)
{
    if (m_tabStrip == strip)
        return;
    // The old strip's destroyed handler runs inside this delete, so the bottom edge is already
    // right for "no strip" before the new one is stored.
    delete m_tabStrip;
    m_tabStrip = strip;
    if (strip) {
        strip->setParent(this);
        strip->setFixedHeight(kTabStripHeight);
        m_column->addWidget(strip);
        // Whoever made it may take it away again: the hairline comes back.
        connect(strip, &QObject::destroyed, this, [this, strip] {
            if (m_tabStrip == strip)
                m_tabStrip = nullptr;
            updateBottom();
        });
    }
    updateBottom();
}

// One of the two closes the bar at the bottom. Wide with a strip: the strip and no hairline. Wide
// without one, or narrow: the hairline, with any strip hidden.
void ChatHeader::updateBottom()
{
    const bool wide = desktop();
    if (m_tabStrip)
        m_tabStrip->setVisible(wide);
    m_divider->setVisible(!wide || !m_tabStrip);
}

// The snapshot that decides about a rebuild. A state that the row draws but that has no field here
// would go stale until something else changes. The blocked state needs none, because the menu
// reads it on opening. Without a chat, the chat's fields keep their defaults.
ChatHeader::Shown ChatHeader::shown() const
{
    Shown state;
    state.widthClass = widthClass();
    state.back = showsBackArrow();
    state.collapsed = m_context.appSettings().isChatListCollapsed();
    if (!m_chat)
        return state;
    const ChatProvider &chat = *m_chat;
    state.searching = chat.searching();
    state.online = chat.peerOnline();
    state.bot = chat.peerIsBot();
    state.muted = chat.isMuted();
    // The lock stands for a one-to-one chat whose peer has a public key; groups and the saved
    // messages do not get it even if a key is there.
    state.e2e = !chat.isGroup() && !isSavedMessages(chat) && chat.peerPublicKey().has_value();
    return state;
}

void ChatHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The header may be shown in another window than last time, so the filter moves along; left on
    // the old window, it would miss the resizes that matter now.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The stack beneath the chat decides between the back arrow and the toggle.
    if (Navigator *navigator = Navigator::of(this); navigator != m_navigator) {
        if (m_navigator)
            disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = navigator;
        if (navigator)
            connect(navigator, &Navigator::pagesChanged, this, &ChatHeader::refresh);
    }
    // The row was first built in the constructor, where the window and the navigator could still
    // be others than now, so width class and back arrow are checked again.
    refresh();
}

bool ChatHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Qt gives a window its new size before it sends the resize event, so refresh() already reads
    // the new width. The event is not consumed and goes on to the window.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

// m_built is first set by rebuild(), at the end of the constructor. Testing it keeps a palette
// change that comes earlier from reaching an m_divider that does not exist yet.
void ChatHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme: the parts that took its colours when they were made are
    // made again (the search field keeps its text).
    if (event->type() == QEvent::PaletteChange && m_built) {
        QPalette hairline = m_divider->palette();
        hairline.setColor(QPalette::WindowText, AppTheme::current().scheme().outlineVariant);
        m_divider->setPalette(hairline);
        // widthClass() gives 0 to 2, so -1 is sure to differ and refresh() rebuilds. The rest of
        // m_built has to stay: with its searching flag lost, rebuild() would take the open search
        // for a new one and drop the typed text.
        m_built->widthClass = -1;
        refresh();
    }
}

// An m_built that is not set differs from any snapshot. This may be called as often as signals
// come, since an equal snapshot ends it here.
void ChatHeader::refresh()
{
    if (m_built != shown())
        rebuild();
}

// With the chat gone, the bar stays as it was last built.
void ChatHeader::rebuild()
{
    if (!m_chat)
        return;
    // Read before m_built is replaced below. It tells a search that has just opened, which slides
    // in empty, from one that was open already, which gets its text back.
    const bool wasSearching = m_built && m_built->searching;
    // A width change while searching builds the field again with its text.
    const QString typed = m_search ? m_search->text() : QString();
    // Stored before anything is built, because the code below and the build functions read m_built
    // to choose their parts.
    m_built = shown();
    while (QLayoutItem *item = m_row->takeAt(0)) {
        // Hidden now, deleted later: the change may come from one of them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it does not delete the
        // widget in it, so the two are disposed of separately.
        delete item;
    }
    // The old field is a child of a holder that now waits for deletion, so the pointer must not
    // outlast this step; buildSearchField() sets a new one if a search is open.
    m_search = nullptr;
    updateBottom();

    QWidget *bar = m_row->parentWidget();
    if (!m_built->back) {
        const bool collapsed = m_context.appSettings().isChatListCollapsed();
        auto *toggle
            = new IconButton(collapsed ? MaterialIcons::viewList : MaterialIcons::verticalSplit, bar);
        toggle->setObjectName(QStringLiteral("chatListToggle"));
        toggle->setToolTip(
            collapsed ? QStringLiteral("Показать список чатов") : QStringLiteral("Скрыть список чатов"));
        connect(toggle, &IconButton::clicked, this, &ChatHeader::toggleChatList);
        m_row->addWidget(toggle);
    } else {
        auto *back = new IconButton(MaterialIcons::arrowBack, bar);
        back->setObjectName(QStringLiteral("chatBack"));
        connect(back, &IconButton::clicked, this, [this] {
            pulse();
            if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop())
                navigator->pop();
        });
        m_row->addWidget(back);
    }

    if (m_built->searching) {
        buildSearchField();
        if (wasSearching) {
            // The chat already has this query. Without the blocker, putting the text back would
            // send it to the chat again from the middle of a rebuild.
            const QSignalBlocker quiet(m_search);
            m_search->setText(typed);
        } else {
            ChatHeaderStyle::fadeSlideIn(m_search->parentWidget(), 150, 16);
        }
    } else {
        buildTitleArea();
    }
    buildActions();
}

// Uses m_chat and m_built unchecked, so it may be called only from rebuild(), which has tested the
// one and set the other. The avatar stands left, with the title above the presence line beside it;
// a click on the area leads to openInfo().
void ChatHeader::buildTitleArea()
{
    ChatProvider &chat = *m_chat;
    const ColorScheme &colors = AppTheme::current().scheme();
    const bool saved = isSavedMessages(chat);
    const QString title = shownTitle();
    const bool oneToOne = !chat.isGroup() && !saved;

    auto *info = new ChatHeaderTitleArea([this] { openInfo(); }, m_row->parentWidget());
    info->setObjectName(QStringLiteral("chatInfo"));
    info->setCursor(Qt::PointingHandCursor);
    auto *infoRow = new QHBoxLayout(info);
    // This margin depends on the desktop layout, one reason why widthClass() keeps 2 apart from 1.
    infoRow->setContentsMargins(desktop() ? 20 : 4, 0, 0, 0);
    infoRow->setSpacing(10);

    auto *avatarHolder = new QWidget(info);
    avatarHolder->setObjectName(QStringLiteral("chatAvatar"));
    avatarHolder->setFixedSize(2 * kAvatarRadius, 2 * kAvatarRadius);
    QWidget *avatar = buildAvatar(m_context, m_avatarUrl, chat.isChannel(), chat.isGroup(), title,
        kAvatarRadius, saved, isNewsAccount(title), avatarHolder);
    avatar->move(0, 0);
    if (oneToOne && chat.peerOnline()) {
        auto *dot = new ChatHeaderOnlineDot(avatarHolder);
        // The holder has no layout, so the dot can lie over the avatar in its bottom right corner:
        // a 12 px dot in a 40 px holder goes to (28, 28).
        dot->move(avatarHolder->width() - dot->width(), avatarHolder->height() - dot->height());
        dot->raise();
    }
    infoRow->addWidget(avatarHolder);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    TextStyle titleStyle = AppTheme::current().text().titleMedium;
    titleStyle.size = 15;
    titleStyle.weight = QFont::Bold;
    auto *titleText = new MarqueeText(title, titleStyle, info);
    titleText->setObjectName(QStringLiteral("chatTitle"));
    titleText->setColor(colors.onSurface);
    titleRow->addWidget(titleText, 1);
    if (chat.peerIsBot()) {
        auto *bot = new QLabel(QStringLiteral("BOT"), info);
        bot->setObjectName(QStringLiteral("botBadge"));
        bot->setStyleSheet(QStringLiteral("QLabel { color: #7B1FA2; background: #F3E5F5; border-radius: 6px; "
                                          "padding: 1px 5px; font-weight: bold; font-size: 9px; }"));
        titleRow->addWidget(bot, 0, Qt::AlignVCenter);
    }
    texts->addLayout(titleRow);

    auto *presenceRow = new QHBoxLayout;
    presenceRow->setSpacing(4);
    auto *presence = new QLabel(presenceText(), info);
    presence->setObjectName(QStringLiteral("presence"));
    QFont small = presence->font();
    small.setPixelSize(11);
    // Groups are ruled out first, so their fixed text stays plain whatever peerOnline() gives.
    const bool online = !chat.isGroup() && chat.peerOnline();
    small.setBold(online);
    presence->setFont(small);
    QPalette palette = presence->palette();
    palette.setColor(QPalette::WindowText, online ? green() : colors.onSurfaceVariant);
    presence->setPalette(palette);
    presenceRow->addWidget(presence);
    const bool muted = m_built->muted;
    const bool e2e = m_built->e2e;
    // One separator serves both marks, so it is added once if either follows.
    if (muted || e2e) {
        auto *dot = new QLabel(QStringLiteral("•"), info);
        dot->setObjectName(QStringLiteral("presenceDot"));
        dot->setFont(small);
        dot->setPalette(palette);
        presenceRow->addWidget(dot);
    }
    if (muted) {
        auto *bell = new IconLabel(MaterialIcons::notificationsOff, 13, info);
        bell->setObjectName(QStringLiteral("mutedMark"));
        bell->setColor(colors.onSurfaceVariant);
        presenceRow->addWidget(bell);
    }
    if (e2e) {
        auto *lock = new IconButton(MaterialIcons::lock, info);
        lock->setObjectName(QStringLiteral("e2eBadge"));
        lock->setColor(green());
        lock->setFixedSize(20, 20);
        lock->setToolTip(QStringLiteral("Сквозное шифрование"));
        connect(lock, &IconButton::clicked, this,
            [this] { detach(showE2eInfo(), QStringLiteral("ChatHeader: key information")); });
        presenceRow->addWidget(lock);
    }
    presenceRow->addStretch();
    texts->addLayout(presenceRow);
    infoRow->addLayout(texts, 1);
    // The stretch gives this area all the width the buttons leave, which pushes the actions to the
    // right edge.
    m_row->addWidget(info, 1);
}

// Each change of the text goes straight to the chat as its query. The stretch lets the field take
// the title's place in the row, with the close button after it.
void ChatHeader::buildSearchField()
{
    QWidget *bar = m_row->parentWidget();
    // The slide moves the field inside this holder, not the row around it.
    auto *holder = new QWidget(bar);
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(holder);
    m_search->setObjectName(QStringLiteral("chatSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Поиск по сообщениям..."));
    m_search->setFixedHeight(40);
    const ColorScheme &colors = AppTheme::current().scheme();
    // The colours are written into the sheet as text, so they do not follow a new theme; the
    // rebuild in changeEvent() makes the field again. The radius of 20 is half the height of 40,
    // which rounds the ends fully.
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit#chatSearchField { border: none; border-radius: 20px; padding: 0 12px; "
                       "background: %1; color: %2; }")
            .arg(colors.surfaceContainerHighest.name(), colors.onSurface.name()));
    QPixmap glass(20, 20);
    glass.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is made into an icon, since a pixmap
        // should not be used while it is still being painted on.
        QPainter p(&glass);
        paintIcon(p, QRectF(0, 0, 20, 20), MaterialIcons::search, 20, colors.onSurfaceVariant);
    }
    m_search->addAction(QIcon(glass), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_chat)
            m_chat->setSearchQuery(text);
    });
    holderRow->addWidget(m_search);
    m_row->addWidget(holder, 1);
    // Also runs when a resize or a new theme rebuilds an open search, so typing can go on in the
    // new field.
    m_search->setFocus();
}

// An open search leaves just the close button. Otherwise a wide bar shows search and, in a
// one-to-one chat, voice and video; a narrow one folds the two calls into one button that asks for
// the kind, and leaves search to the menu. The menu button comes last in both.
void ChatHeader::buildActions()
{
    QWidget *bar = m_row->parentWidget();
    ChatProvider &chat = *m_chat;
    if (m_built->searching) {
        auto *close = new IconButton(MaterialIcons::close, bar);
        close->setObjectName(QStringLiteral("closeSearch"));
        connect(close, &IconButton::clicked, this, [this] {
            pulse();
            if (m_chat)
                m_chat->toggleSearch();
        });
        m_row->addWidget(close);
        return;
    }
    const bool oneToOne = !chat.isGroup() && !isSavedMessages(chat);
    if (wideActions()) {
        auto *search = new IconButton(MaterialIcons::search, bar);
        search->setObjectName(QStringLiteral("searchButton"));
        search->setToolTip(QStringLiteral("Поиск в чате"));
        connect(search, &IconButton::clicked, this, [this] {
            pulse();
            if (m_chat)
                m_chat->toggleSearch();
        });
        m_row->addWidget(search);
        if (oneToOne) {
            auto *voice = new IconButton(MaterialIcons::call, bar);
            voice->setObjectName(QStringLiteral("voiceCall"));
            voice->setToolTip(QStringLiteral("Голосовой звонок"));
            connect(voice, &IconButton::clicked, this, [this] {
                pulse();
                startCall(false);
            });
            auto *video = new IconButton(MaterialIcons::videocam, bar);
            video->setObjectName(QStringLiteral("videoCall"));
            video->setToolTip(QStringLiteral("Видеозвонок"));
            connect(video, &IconButton::clicked, this, [this] {
                pulse();
                startCall(true);
            });
            m_row->addWidget(voice);
            m_row->addWidget(video);
        }
    } else if (oneToOne) {
        auto *call = new IconButton(MaterialIcons::call, bar);
        call->setObjectName(QStringLiteral("callButton"));
        call->setToolTip(QStringLiteral("Позвонить"));
        connect(call, &IconButton::clicked, this,
            [this] { detach(showCallTypeSheet(), QStringLiteral("ChatHeader: call type")); });
        m_row->addWidget(call);
    }
    auto *more = new IconButton(MaterialIcons::moreVert, bar);
    more->setObjectName(QStringLiteral("chatMenuButton"));
    connect(more, &IconButton::clicked, this, &ChatHeader::showMenu);
    m_row->addWidget(more);
}

// The popup is made anew for each opening from the chat's present state, so its mute and block
// entries need no updating by refresh().
void ChatHeader::showMenu()
{
    if (!m_chat)
        return;
    if (m_menu)
        m_menu->hide();
    auto *popup = new ChatHeaderMenu(this);
    m_menu = popup;
    for (const MenuEntry &entry : menuEntries(*m_chat, wideActions(), m_context.locale())) {
        // The popup may be gone by the time a row acts, so the row's handler holds a guarded
        // pointer. It also copies the entry's value, because the entry itself lasts only for this
        // loop.
        QPointer<QWidget> menu = popup;
        auto *row = new ChatHeaderMenuRow(
            entry,
            [this, menu, value = entry.value] {
                // The popup goes first: the action may open a dialog or
                // rebuild the bar under it.
                if (menu)
                    menu->hide();
                detach(onMenuAction(value), QStringLiteral("ChatHeader: menu"));
            },
            popup);
        popup->addRow(row);
    }
    // The size must be settled first, because the popup is placed by its right edge.
    popup->adjustSize();
    // rebuild() replaces the button, so it is found by the object name that buildActions() gives
    // it. If the names stopped matching, the popup would open at the header's bottom right corner.
    QWidget *anchor = m_row->parentWidget()->findChild<QWidget *>(QStringLiteral("chatMenuButton"));
    const QPoint below = anchor ? anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()))
                                : mapToGlobal(QPoint(width(), height()));
    // Lines the popup's right edge up with the button's: a button ending at x = 400 and a popup
    // 220 wide put its left edge at 180.
    popup->move(below.x() - popup->width(), below.y());
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
}

// Sets this one field of the update and leaves the bar alone. The settings' changed signal leads
// to refresh(), where the collapsed flag then differs and the toggle is rebuilt with its other
// icon.
void ChatHeader::toggleChatList()
{
    pulse();
    AppSettingsUpdate update;
    update.isChatListCollapsed = !m_context.appSettings().isChatListCollapsed();
    detach(m_context.appSettings().update(update), QStringLiteral("ChatHeader: chat list"));
}

// Groups and channels open their settings, a person the profile. The saved messages have neither
// page, and a group without an id opens nothing.
void ChatHeader::openInfo()
{
    if (!m_chat)
        return;
    pulse();
    ChatProvider &chat = *m_chat;
    if (chat.isGroup()) {
        if (!chat.groupId())
            return;
        push<GroupSettingsRoute>({ *chat.groupId(), m_title, m_avatarUrl, chat.isChannel() });
    } else if (!isSavedMessages(chat)) {
        push<UserProfileRoute>({ chat.peerId() });
    }
}

// Opens the route's screen if one is registered and this header sits in a navigator; otherwise the
// click has no effect, so a build without that screen still works.
template <ScreenRoute Route> void ChatHeader::push(const typename Route::Arguments &arguments)
{
    Navigator *navigator = Navigator::of(this);
    if (navigator && m_context.screens().contains<Route>())
        navigator->push(m_context.screens().create<Route>(arguments));
}

// Describes an outgoing call to the peer. It does not check the kind of chat itself: the buttons
// that lead here are built for one-to-one chats only. The socket is passed as a pointer and stays
// the context's, so it must outlive the call's arguments.
void ChatHeader::startCall(bool video)
{
    if (!m_chat)
        return;
    CallScreenArguments call;
    call.targetId = m_chat->peerId();
    call.peerName = m_title;
    call.peerAvatarUrl = m_avatarUrl.value_or(QString());
    call.isVideo = video;
    call.isIncoming = false;
    call.socket = &m_context.socket();
    push<CallRoute>(call);
}

// The narrow bar's way to startCall(). The guard is made before the first wait, so that it can
// tell afterwards whether the header is still there.
QCoro::Task<void> ChatHeader::showCallTypeSheet()
{
    const LifeGuard self(this);
    co_await hapticConfirm();
    if (!self.alive())
        co_return;
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto *sheet = new ChatHeaderCallSheet(m_title);
    const QVariant chosen = co_await navigator->showBottomSheet(sheet);
    // A sheet closed without a choice gives an invalid QVariant. It has to be ruled out first,
    // because toBool() would turn it into false, and false means a voice call.
    if (self.alive() && chosen.isValid())
        startCall(chosen.toBool());
}

QCoro::Task<void> ChatHeader::showE2eInfo()
{
    if (!m_chat || !m_chat->peerPublicKey())
        co_return;
    const LifeGuard guard(this);
    // Copied before the first wait: the chat may be gone or hold another key by the time the
    // dialog opens.
    const QByteArray key = *m_chat->peerPublicKey();
    co_await hapticConfirm();
    if (!guard.alive())
        co_return;
    // Read before the dialog opens, so that both pictures come up together.
    const std::optional<QByteArray> own = co_await e2eeManager(m_context).myPublicKey();
    if (!guard.alive())
        co_return;
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto *dialog = new KeyCompareDialog(key, own, m_context.locale(), window()->width());
    co_await navigator->showDialog(dialog);
}

// Needs no guard, as nothing of the header is touched after the wait. The number is a fallback
// width for the dialog.
QCoro::Task<void> ChatHeader::showAiSearchDialog()
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator || !m_chat)
        co_return;
    auto *dialog = new ChatHeaderAiSearchDialog(*m_chat, window() ? window()->width() : 440);
    co_await navigator->showDialog(dialog);
}

void ChatHeader::showRoomUnavailable()
{
    detach(hapticAlert(), QStringLiteral("ChatHeader: haptic"));
    showSnack(this, QStringLiteral("Интерактивная комната временно недоступна в текущем релизе"));
}

// Carries out the entry whose key was pressed; an unknown key does nothing. The value is taken as
// a copy because the menu row it came from may be gone before the first wait is over.
QCoro::Task<void> ChatHeader::onMenuAction(QString value)
{
    const LifeGuard self(this);
    // This copy lives in the coroutine's own frame, so it can be tested after a wait without
    // reading a member of the header.
    QPointer<ChatProvider> chat = m_chat;
    co_await hapticConfirm();
    if (!self.alive() || !chat)
        co_return;
    if (value == QLatin1String("search")) {
        chat->toggleSearch();
    } else if (value == QLatin1String("ai_search")) {
        detach(showAiSearchDialog(), QStringLiteral("ChatHeader: AI search"));
    } else if (value == QLatin1String("interactive_hub")) {
        showRoomUnavailable();
    } else if (value == QLatin1String("clear")) {
        // No confirmation: the menu entry is the decision.
        detach(chat->clearHistory(), QStringLiteral("ChatHeader: clearing the history"));
    } else if (value == QLatin1String("toggle_block")) {
        // Read before the toggle, since blockedByMe() may give the new state afterwards. Blocked
        // before and not after means unblocked; not blocked before leads to the "blocked" message.
        const bool unblocking = chat->blockedByMe();
        // A refused block says nothing: the bar shows the state as it is.
        // Made apart from the co_await: g++ 12 mishandles temporaries inside one.
        QCoro::Task<std::optional<bool>> blocking = awaitReported(
            this, chat->toggleBlock(), { lcConversation(), QStringLiteral("ChatHeader: blocking"), {} });
        const std::optional<bool> accepted = co_await std::move(blocking);
        // The answer has three cases: no value ends here without a message, false brings the
        // failure message, and true goes on to compare the states.
        if (!accepted || !chat)
            co_return;
        if (!*accepted)
            showSnack(this, QStringLiteral("Не удалось разблокировать пользователя"), true);
        else if (unblocking && !chat->blockedByMe())
            showSnack(this, QStringLiteral("Пользователь разблокирован"));
        else
            showSnack(this, m_context.locale().translate(QStringLiteral("user_blocked")));
    } else if (value == QLatin1String("toggle_mute")) {
        QCoro::Task<bool> muting = awaitReported(
            this, chat->toggleMute(), { lcConversation(), QStringLiteral("ChatHeader: muting"), {} });
        const bool done = co_await std::move(muting);
        if (!done || !chat)
            co_return;
        // Read after the toggle, so the message tells the state the chat is in now.
        showSnack(this,
            chat->isMuted() ? QStringLiteral("Уведомления отключены")
                            : QStringLiteral("Уведомления включены"));
    }
}
