/*
 * Puts the message list together and carries signals between its parts. The model follows the
 * provider, the delegate measures and paints the model's rows, and the view object holds the
 * selection and asks for menus, snacks and clipboard writes that are carried out here. Scrolling
 * and model updates lead to a queued read pass over the rows in view. The selection bar and the
 * top overlay are placed together, because the overlay sits below the bar and both decide how far
 * down the oldest row starts.
 */
#include "conversation/ui/message_list.h"

#include "conversation/chat_provider.h"
#include "conversation/chat_scroll_controller.h"
#include "conversation/message_list_model.h"
#include "conversation/message_list_view.h"
#include "conversation/ui/message_list_delegate.h"
#include "conversation/ui/message_list_menu_sheet.h"
#include "conversation/ui/message_list_rows.h"
#include "conversation/ui/message_list_selection_bar.h"
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/app/haptics.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "core/ui/widgets/elastic_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

MessageList::MessageList(AppContext &context, ChatProvider &provider, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_provider(&provider)
    , m_view(new MessageListView(context, provider, this))
    , m_model(new MessageListModel(context.clock(), this))
    , m_scrollEnd(context.clock().createTimer(this))
{
    setObjectName(QStringLiteral("messageList"));
    m_delegate = new MessageListDelegate(context, *m_model, *m_view, provider, this);
    m_delegate->setFontSizeDelta(int(context.appSettings().fontSizeDelta()));
    m_rows = new MessageListRows(*m_delegate, provider.scrollController(), context.clock());
    m_rows->setObjectName(QStringLiteral("messageRows"));
    m_panel = new ElasticPanel(m_rows, 0, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_panel);
    m_bar = new MessageListSelectionBar(this);
    m_bar->hide();

    // The rows follow the provider from the first change on.
    m_rows->setModel(m_model);
    m_model->setProvider(&provider);

    m_view->setDeleteConfirmation([this](int count) { return confirmDelete(count); });
    connect(m_view, &MessageListView::changed, this, &MessageList::onViewChanged);
    connect(m_view, &MessageListView::menuRequested, this, [this](const ChatMessage &message) {
        detach(showMessageMenu(message), QStringLiteral("message menu"));
    });
    connect(m_view, &MessageListView::clipboardRequested, this,
        [](const QString &text) { QGuiApplication::clipboard()->setText(text); });
    connect(m_view, &MessageListView::snackRequested, this,
        [this](const QString &text, bool isError) { showSnack(this, text, isError); });
    // The row number is turned into the message's id at once, since the selection is kept by id
    // and rows shift as messages arrive.
    m_rows->onCheckBox = [this](int row) {
        m_view->toggleSelection(MessageListView::menuMessageId(m_model->row(row).message));
    };

    connect(m_bar, &MessageListSelectionBar::closeClicked, m_view, &MessageListView::clearSelection);
    connect(m_bar, &MessageListSelectionBar::copyClicked, m_view, &MessageListView::copySelection);
    connect(m_bar, &MessageListSelectionBar::deleteClicked, this,
        [this] { detach(m_view->deleteSelected(), QStringLiteral("deleting the selection")); });

    // The panel stretches with each scroll by the user and settles when
    // the scrolling stops.
    connect(m_rows, &MessageListRows::userScrolled, this, [this](double delta) {
        // Each scroll starts the 150 ms end timer again; its timeout sets both deltas back to 0.
        m_view->setScrollDelta(delta);
        m_panel->setValue(delta);
        m_scrollEnd->start(kScrollEndMs);
    });
    connect(m_scrollEnd, &ClockTimer::timeout, this, [this] {
        m_view->setScrollDelta(0);
        m_panel->setValue(0);
    });

    // What comes into view is read: after each move of the viewport and
    // each change of the rows (a message arriving at the newest end).
    connect(&provider.scrollController(), &ChatScrollController::positionChanged, this,
        &MessageList::markReadSoon);
    connect(m_model, &MessageListModel::updated, this, &MessageList::markReadSoon);
}

MessageList::~MessageList()
{
    // The overlay is a child, deleted by the base class after this body, so the filter comes off
    // while the members it reads still exist.
    if (m_overlay)
        m_overlay->removeEventFilter(this);
}

void MessageList::setAnimationsEnabled(bool enabled)
{
    m_view->setAnimationDuration(enabled ? MessageListView::kSelectionBarMs : 0);
    m_rows->setScrollAnimationsEnabled(enabled);
    m_delegate->setFadeInMs(enabled ? MessageListDelegate::kFadeInMs : 0);
    m_delegate->setBubbleAnimations(enabled);
}

void MessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Bubble limits depend on the window's width, not the list's. The delegate learns it before
    // placeBar(), which may lay the rows out again.
    m_delegate->setWindowWidth(window() ? window()->width() : width());
    placeBar();
}

void MessageList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    markReadSoon();
}

// Null takes the overlay out of the placing, and the rows move up again. A child that was not
// shown yet also counts as hidden, so the explicit attribute is tested too.
void MessageList::setTopOverlay(QWidget *overlay)
{
    if (m_overlay)
        m_overlay->removeEventFilter(this);
    m_overlay = overlay;
    if (overlay) {
        // A new parent hides a widget; one that was not hidden on purpose shows again.
        const bool hidden = overlay->isHidden() && overlay->testAttribute(Qt::WA_WState_ExplicitShowHide);
        overlay->setParent(this);
        overlay->setVisible(!hidden);
        overlay->installEventFilter(this);
    }
    placeOverlay();
}

bool MessageList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_overlay) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // The overlay's layout places its children once this event is
            // through: its size and its clickable parts are read after it.
            placeOverlaySoon();
            break;
        default:
            break;
        }
    }
    // The events are only watched: the base class does not consume them, so the overlay still
    // handles them.
    return QWidget::eventFilter(watched, event);
}

// The flag is held by reference until the queued call runs, so it must be a member of this object
// and not a local. Qt drops the call if the list is destroyed first.
void MessageList::runSoon(bool &queued, void (MessageList::*step)())
{
    if (queued)
        return;
    queued = true;
    QMetaObject::invokeMethod(
        this,
        [this, &queued, step] {
            // Cleared before the step, so that a request made during the step queues another run
            // and is not lost.
            queued = false;
            (this->*step)();
        },
        Qt::QueuedConnection);
}

void MessageList::placeOverlaySoon()
{
    runSoon(m_overlayQueued, &MessageList::placeOverlay);
}

void MessageList::placeOverlay()
{
    int covered = 0;
    if (m_overlay) {
        QWidget &overlay = *m_overlay;
        // QRect::bottom() is the last row of pixels inside, hence the + 1: a bar that has slid
        // half in, from -h/2, puts the overlay at h/2.
        const int top = m_bar->isVisibleTo(this) ? std::max(0, m_bar->geometry().bottom() + 1) : 0;
        const int height = std::max(
            0, overlay.hasHeightForWidth() ? overlay.heightForWidth(width()) : overlay.sizeHint().height());
        overlay.setGeometry(0, top, width(), height);
        overlay.stackUnder(m_bar);
        // Only what the overlay shows takes clicks; an empty mask would be
        // no mask at all.
        const QRegion shown = overlay.childrenRegion();
        // With no visible child the overlay lets the mouse through as a whole, since a mask cannot
        // express that.
        overlay.setAttribute(Qt::WA_TransparentForMouseEvents, shown.isEmpty());
        if (shown.isEmpty())
            overlay.clearMask();
        else
            overlay.setMask(shown);
        if (overlay.isVisibleTo(this))
            covered = height;
    }
    // The oldest end (its day separator first) starts below what covers the
    // top: the overlay, pushed down by the selection bar while selecting.
    const int bar = m_view->selectionMode() ? MessageListSelectionBar::kHeight : 0;
    // The bar counts with its full height even while it slides, so the rows move once and not at
    // every step of the slide. The layout runs only if the inset really changed.
    if (m_delegate->setTopInset(covered + bar + kOverlayGap))
        m_rows->doItemsLayout();
}

void MessageList::markReadSoon()
{
    // After the rows are laid out for what changed.
    runSoon(m_readQueued, &MessageList::markRead);
}

void MessageList::markRead()
{
    // A hidden list marks nothing as read; showEvent() asks again once it appears.
    if (!isVisible())
        return;
    QList<ChatMessage> inView;
    for (int row : m_rows->rowsInView())
        inView.append(m_model->row(row).message);
    m_view->noteRead(inView);
}

void MessageList::onViewChanged()
{
    const bool selecting = m_view->selectionMode();
    m_bar->setCount(int(m_view->selectedIds().size()));
    // The view reports every change, slide steps included, so the costly new layout is kept for
    // entering and leaving selection. Heights must be forgotten first, or the layout would use
    // those of the other line width.
    if (selecting != m_wasSelecting) {
        // The check boxes take room from the bubbles: rows change height.
        m_wasSelecting = selecting;
        m_delegate->forgetHeights();
        m_rows->doItemsLayout();
    }
    m_rows->viewport()->update();
    placeBar();
}

// At a slide value of 0.25 the bar's top lies three quarters of its height above the list. The
// overlay is placed last because it reads the bar's new geometry and visibility.
void MessageList::placeBar()
{
    const double shown = m_view->selectionBarValue();
    m_bar->setVisible(m_view->selectionMode() && shown > 0);
    m_bar->setGeometry(
        0, int(-MessageListSelectionBar::kHeight * (1.0 - shown)), width(), MessageListSelectionBar::kHeight);
    m_bar->raise();
    placeOverlay();
}

// The message is taken by value, since the coroutine outlives the caller's expression while the
// sheet is open.
QCoro::Task<void> MessageList::showMessageMenu(ChatMessage message)
{
    const LifeGuard g(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_provider)
        co_return;
    co_await hapticTap();
    auto *sheet = new MessageListMenuSheet(MessageListView::menuItems(message, m_provider->myId()));
    const QVariant choice = co_await navigator->showBottomSheet(sheet);
    // The list may be gone by the time the sheet closes, so the guard is asked before any member
    // is used. An invalid choice means that nothing was picked.
    if (!g.alive() || !choice.isValid())
        co_return;
    QString emoji;
    // The emoji is an output of actionOf() and stays empty unless it is filled there.
    const MessageListView::MenuAction action = MessageListMenuSheet::actionOf(choice, &emoji);
    co_await m_view->runMenuAction(action, message, emoji);
}

// Handed to the view in the constructor as its delete question. A count of 3 ends the text in "(3
// шт.)?".
QCoro::Task<bool> MessageList::confirmDelete(int count)
{
    Confirmation confirmation;
    confirmation.title = QStringLiteral("Удалить сообщения?");
    confirmation.text = QStringLiteral("Вы действительно хотите удалить выбранные сообщения (") + QString::number(count)
        + QStringLiteral(" шт.)?");
    confirmation.confirmText = QStringLiteral("Удалить");
    confirmation.dialogName = QStringLiteral("deleteMessagesDialog");
    confirmation.confirmName = QStringLiteral("delete");
    co_return co_await askConfirmation(this, std::move(confirmation));
}
