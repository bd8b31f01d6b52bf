/*
 * Shows one of four pages in a stacked layout, chosen from the home's shared state. The loading
 * and list pages live as long as this widget, while the error and empty ones are built on demand
 * and dropped when left. User actions change the shared view or go out as signals, and the result
 * comes back when the screen calls refresh(), which picks the page first and then updates the
 * folder bars and stories header. An event filter on the list's viewport watches for sideways
 * swipes and the first painted rows without taking events from the list.
 */
#include "home/ui/home_tab_page.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/startup_log.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "home/ui/empty_state.h"
#include "home/ui/folder_bar.h"
#include "home/ui/loading_list.h"
#include "core/ui/widgets/pull_to_refresh.h"
#include "home/ui/stories_bar.h"
#include "home/users_list_screen_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// "ИСТОРИИ" and, at its right end, the fold toggle with its turning arrow.
class StoriesHeader : public QAbstractButton
{
public:
    explicit StoriesHeader(QWidget *parent)
        : QAbstractButton(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("storiesHeader"));
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        m_turn->setDuration(200);
        // The animation only feeds the arrow's angle; the label changes at once with m_collapsed.
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toDouble();
            update();
        });
    }

    // Takes the state on every refresh, so a repeated value must not restart the turn. The first
    // call places the arrow directly, so the page does not open with a turning arrow. A later
    // change starts from the present angle: reopening at 120 degrees turns from 120 back to 0.
    void setCollapsed(bool collapsed)
    {
        setAccessibleName(toggleText(collapsed));
        if (collapsed == m_collapsed && m_known)
            return;
        const double target = collapsed ? 180.0 : 0.0;
        if (!m_known) {
            m_angle = target;
        } else {
            // start() has no effect on a running animation, so a turn still under way is stopped
            // first.
            m_turn->stop();
            m_turn->setStartValue(m_angle);
            m_turn->setEndValue(target);
            m_turn->start();
        }
        m_known = true;
        m_collapsed = collapsed;
        update();
    }

    static QString toggleText(bool collapsed)
    {
        return collapsed ? QStringLiteral("Показать") : QStringLiteral("Свернуть");
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(AppTheme::font({ 12, QFont::Bold, 0.8 }));
        p.setPen(c.onSurfaceVariant);
        p.drawText(rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ИСТОРИИ"));
        const QFont font = AppTheme::font({ 12, QFont::DemiBold });
        const QString label = toggleText(m_collapsed);
        const int labelWidth = QFontMetrics(font).horizontalAdvance(label);
        // The toggle is laid out from the right edge: a 16-pixel margin, the 18-pixel arrow, a
        // 4-pixel gap, then the label at its measured width. The label therefore moves when its
        // text changes.
        const QRectF arrow(width() - 16 - 18, (height() - 18) / 2.0, 18, 18);
        p.setFont(font);
        p.setPen(c.primary);
        p.drawText(QRectF(arrow.left() - 4 - labelWidth, 0, labelWidth + 1, height()),
            Qt::AlignVCenter | Qt::AlignLeft, label);
        p.save();
        // With the origin at the arrow's centre and the glyph box spanning -9 to 9, the arrow
        // turns in place.
        p.translate(arrow.center());
        p.rotate(m_angle);
        p.setFont(AppTheme::iconFont(18));
        p.drawText(QRectF(-9, -9, 18, 18), Qt::AlignCenter, QString(QChar(MaterialIcons::expandMore)));
        p.restore();
    }

private:
    QVariantAnimation *m_turn;
    double m_angle = 0;
    bool m_collapsed = false;
    bool m_known = false;
};

} // namespace

// Both lasting pages are built before refresh(), which can switch to the list at once if the data
// is already there. The stack starts on the loading page to match the initial m_state; otherwise
// refresh() would see no change and leave the wrong page up.
HomeTabPage::HomeTabPage(
    Tab tab, UsersListScreenView &view, std::function<QString(const QString &)> translate, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_view(view)
    , m_translate(std::move(translate))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(tab == Tab::chats ? QStringLiteral("chatsPage") : QStringLiteral("groupsPage"));
    m_loading = new LoadingList(this);
    m_stack->addWidget(m_loading);
    m_listPage = buildList();
    m_stack->addWidget(m_listPage);
    m_stack->setCurrentWidget(m_loading);
    refresh();
}

HomeTabPage::~HomeTabPage() = default;

// Builds the list page and fills m_list, m_pull, m_viewport and m_listFolders. On the groups page
// m_storiesHeader stays null, which refreshStoriesHeader() relies on.
QWidget *HomeTabPage::buildList()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_tab == Tab::chats) {
        auto *header = new StoriesHeader(page);
        connect(header, &QAbstractButton::clicked, this, [this] {
            detach(hapticTap(), QStringLiteral("UsersListScreen: haptic"));
            // The click changes only the shared state; the header itself turns when refresh()
            // passes that state back.
            m_view.setStoriesCollapsed(!m_view.storiesCollapsed());
        });
        m_storiesHeader = header;
        column->addWidget(header);
        column->addWidget(new StoriesBar(page));
    }
    m_listFolders = makeFolderBar(page);
    column->addWidget(m_listFolders);
    m_list = new QListView(page);
    m_list->setObjectName(m_tab == Tab::chats ? QStringLiteral("chatList") : QStringLiteral("groupList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view takes one row's size for all, so the delegate must give every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setResizeMode(QListView::Adjust);
    // Without tracking, the viewport gets mouse moves only while a button is held.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    UsersListScreenView *view = &m_view;
    m_pull = new PullToRefresh(m_list, view->context().clock(), [view] { return view->loadData(); });
    m_viewport = m_list->viewport();
    // An item view's mouse, wheel and paint events arrive at its viewport, so a filter on the list
    // itself would miss them.
    m_viewport->installEventFilter(this);
    column->addWidget(m_list, 1);
    return page;
}

// The groups page can have two bars, one above the list and one above the empty view. Both write
// to the same shared selection, so they agree after a refresh.
FolderBar *HomeTabPage::makeFolderBar(QWidget *parent)
{
    return new FolderBar([this](std::optional<qint64> id) { m_view.setSelectedFolderId(id); },
        [this] { Q_EMIT createFolderRequested(); }, [this] { Q_EMIT manageFoldersRequested(); }, parent);
}

// On the groups page this also sets m_emptyFolders, which belongs to the returned page and must be
// cleared together with it.
QWidget *HomeTabPage::buildEmpty()
{
    if (m_tab == Tab::chats) {
        return new EmptyState(MaterialIcons::folderOpen, QStringLiteral("Папка пуста"),
            QStringLiteral("В этой папке нет добавленных личных чатов."), QString(), this);
    }
    // The groups page keeps its folder bar above the empty view, so another
    // folder can be chosen from here.
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_emptyFolders = makeFolderBar(page);
    column->addWidget(m_emptyFolders);
    auto *empty = new EmptyState(MaterialIcons::groupAdd, m_translate(QStringLiteral("no_groups")),
        QStringLiteral("Создайте свою группу или канал для обсуждения проектов с командой."),
        m_translate(QStringLiteral("create_group")), page);
    empty->actionButton()->setAccessibleName(QStringLiteral("Создать новую группу"));
    connect(empty, &EmptyState::actionTriggered, this, &HomeTabPage::createGroupRequested);
    column->addWidget(empty, 1);
    return page;
}

// The order decides: a running load hides an earlier error, so a retry shows the loading list, and
// an error hides whatever lists are held. Chats count as empty only inside a chosen folder; with
// no folder the list page stays, even without rows, and keeps its stories header. Groups are empty
// whenever none are visible.
HomeTabPage::State HomeTabPage::stateFor() const
{
    if (m_view.isLoading())
        return State::loading;
    if (m_view.hasError())
        return State::error;
    if (m_tab == Tab::chats)
        return m_view.selectedFolderId() && m_view.visibleUsers().isEmpty() ? State::empty : State::list;
    return m_view.visibleGroups().isEmpty() ? State::empty : State::list;
}

// May be called as often as the state changes: the page is switched only when the state differs,
// while the bars and header are updated on each call.
void HomeTabPage::refresh()
{
    const State next = stateFor();
    if (next != m_state || !m_stack->currentWidget()) {
        // The empty and error views are made afresh each time they appear, so
        // their icon pops in again.
        if (m_error && next != State::error) {
            // The view leaves the stack at once but is deleted later, because this call may come
            // from a click on its own button. The cleared pointer makes the next error build a new
            // one.
            m_stack->removeWidget(m_error);
            m_error->deleteLater();
            m_error = nullptr;
        }
        if (m_empty && next != State::empty) {
            m_stack->removeWidget(m_empty);
            m_empty->deleteLater();
            m_empty = nullptr;
            // This bar is a child of the deleted page; a stale pointer would be used by
            // refreshFolderBars().
            m_emptyFolders = nullptr;
        }
        m_state = next;
        switch (next) {
        case State::loading:
            m_stack->setCurrentWidget(m_loading);
            break;
        case State::error:
            if (!m_error) {
                m_error = new EmptyState(MaterialIcons::wifiOff, m_translate(QStringLiteral("no_connection")),
                    QStringLiteral("Не удалось загрузить список бесед. Проверьте подключение к сети."),
                    QStringLiteral("Повторить попытку"), this);
                m_error->setObjectName(QStringLiteral("errorState"));
                m_error->actionButton()->setAccessibleName(
                    QStringLiteral("Повторить попытку загрузки данных"));
                UsersListScreenView *view = &m_view;
                connect(m_error, &EmptyState::actionTriggered, this,
                    [view] { detach(view->loadData(), QStringLiteral("UsersListScreen: load")); });
                m_stack->addWidget(m_error);
            }
            m_stack->setCurrentWidget(m_error);
            break;
        case State::empty:
            if (!m_empty) {
                m_empty = buildEmpty();
                m_stack->addWidget(m_empty);
            }
            m_stack->setCurrentWidget(m_empty);
            break;
        case State::list:
            m_stack->setCurrentWidget(m_listPage);
            break;
        }
    }
    // Runs after the switch, since it skips bars on pages that are not current.
    refreshFolderBars();
    refreshStoriesHeader();
}

void HomeTabPage::refreshFolderBars()
{
    for (FolderBar *bar : { m_listFolders, m_emptyFolders }) {
        // isVisibleTo(this) ignores whether the tab itself is shown, so a background tab keeps its
        // bar up to date, while a bar on a hidden page of the stack is skipped. That bar is filled
        // when its page becomes current.
        if (bar && bar->isVisibleTo(this))
            bar->setFolders(m_view.folders(), m_view.selectedFolderId(), m_view.users(), m_view.groups());
    }
}

void HomeTabPage::refreshStoriesHeader()
{
    if (!m_storiesHeader)
        return;
    m_storiesHeader->setVisible(!m_view.stories().isEmpty());
    // The field is a plain QWidget because StoriesHeader is local to this source; the cast holds
    // as long as buildList() stores nothing else in it.
    static_cast<StoriesHeader *>(m_storiesHeader)->setCollapsed(m_view.storiesCollapsed());
}

// Every path returns false, so the list still handles its own presses, scrolling and painting.
bool HomeTabPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The chats list painted with its rows is the moment the client is
        // usable after start; the mark goes out after the frame's flush.
        if (m_tab == Tab::chats && !m_rowsPaintedMarked && m_list->model() && m_list->model()->rowCount() > 0
            && lcStartup().isInfoEnabled()) {
            m_rowsPaintedMarked = true;
            QMetaObject::invokeMethod(
                this, [] { qCInfo(lcStartup, "UsersListScreen: the chats list painted its rows"); },
                Qt::QueuedConnection);
        }
        return false;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press of another button cancels a swipe in progress.
        m_swipeFrom.reset();
        if (mouse->button() == Qt::LeftButton)
            m_swipeFrom = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_swipeFrom)
            return false;
        // A drag from (200, 100) to (110, 130) moves by -90, 30: 90 reaches the distance and
        // exceeds 2 * 30, so it emits +1. With 50 downwards it would fail, as 90 is not above 100.
        const QPoint moved = static_cast<QMouseEvent *>(event)->position().toPoint() - *m_swipeFrom;
        m_swipeFrom.reset();
        // Mostly sideways and far enough; a swipe to the left shows the next tab.
        if (std::abs(moved.x()) >= kSwipeDistance && std::abs(moved.x()) > 2 * std::abs(moved.y()))
            Q_EMIT swiped(moved.x() < 0 ? 1 : -1);
        return false;
    }
    case QEvent::Wheel: {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        if (std::abs(delta.x()) <= std::abs(delta.y())) {
            // A turn that is mainly vertical, or equal both ways, starts the sum anew, so stray
            // sideways bits of normal scrolling do not add up to a tab change.
            m_sidewaysWheel = 0;
            return false;
        }
        // Small steps are summed with their sign: two of -120 reach 240 and emit +1, while -120
        // followed by 120 cancels out.
        m_sidewaysWheel += delta.x();
        if (std::abs(m_sidewaysWheel) >= kSwipeWheel) {
            const int direction = m_sidewaysWheel < 0 ? 1 : -1;
            // The sum starts again from zero, so what goes beyond the threshold does not count
            // towards the next change.
            m_sidewaysWheel = 0;
            Q_EMIT swiped(direction);
        }
        return false;
    }
    default:
        return false;
    }
}
