/*
 * Keeps a window's pages in a stacked layout with overlays and snack bars above them, and hands
 * results back to awaiting coroutines. New pages pass through showPage when they become the top
 * one, and leaving pages pass through detachPage, which completes their result. Overlays run the
 * same way from showOverlay to closeOverlay. Back keys reach the host's event filter and then
 * maybePop, which picks what to close. The lists in Private decide the order of pages and
 * overlays; the change signals are emitted after those lists have changed.
 */
#include "core/ui/navigation/navigator.h"

#include "core/async/life_guard.h"
#include "core/ui/navigation/back_button_watcher.h"
#include "core/ui/navigation/back_scope.h"
#include "core/ui/navigation/modal_barrier.h"
#include "core/ui/navigation/page_completion.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/picture_frame.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPointer>
#include <QQueue>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The constructor sets this property on the host and of() looks for it along the parent chain.
const char kNavigatorProperty[] = "_velmora_navigator";

// Escape, Alt+Left and the Back key of some keyboards. Backspace is not
// one: in a text field it deletes, and nothing may take that from it.
bool isBackKey(const QKeyEvent *event)
{
    // The keypad flag is dropped, so Alt with the numeric pad's left arrow counts too, while
    // Shift+Escape does not.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Left:
        return modifiers == Qt::AltModifier;
    case Qt::Key_Back:
        return true;
    default:
        return false;
    }
}

// The completion is null for a page shown without awaiting a result. The page pointer turns null
// if the widget is deleted elsewhere, so users of an entry check it.
struct PageEntry
{
    QPointer<QWidget> page;
    QPointer<PageCompletion> completion;
};

struct SnackRequest
{
    QString text;
    QColor background;
    QColor foreground;
};

} // namespace

// previousFocus is the widget that had the keyboard when the overlay opened; closeOverlay gives
// the focus back to it.
struct OverlayEntry
{
    QPointer<QWidget> content;
    QPointer<ModalBarrier> barrier;
    QPointer<PageCompletion> completion;
    QPointer<QWidget> previousFocus;
};

struct Navigator::Private
{
    QWidget *host = nullptr;
    QWidget *pageLayer = nullptr;
    QStackedLayout *stack = nullptr;
    QList<PageEntry> pages;
    QList<OverlayEntry> overlays;
    QQueue<SnackRequest> snackQueue;
    QPointer<SnackBar> snack;
    QPointer<QVariantAnimation> transition;
};

Navigator::Navigator(QWidget *host)
    : QObject(host)
    , d(std::make_unique<Private>())
{
    d->host = host;
    // Stored as a QObject pointer, the type that of() reads back before its qobject_cast.
    host->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    d->pageLayer = new QWidget(host);
    d->pageLayer->setObjectName(QStringLiteral("pageLayer"));
    d->stack = new QStackedLayout(d->pageLayer);
    d->stack->setContentsMargins(0, 0, 0, 0);
    // The layer is put in no layout here, so its geometry is set by hand now and again by
    // layoutChildren() on each resize of the host.
    d->pageLayer->setGeometry(host->rect());
    d->pageLayer->show();
    host->installEventFilter(this);
    new BackButtonWatcher(this);
}

Navigator::~Navigator()
{
    if (d->transition)
        d->transition->stop();
    // Deleted without complete(), so no result is emitted for pages still in the stack; the
    // overlays below are treated alike.
    for (const PageEntry &entry : std::as_const(d->pages))
        delete entry.completion;
    for (const OverlayEntry &entry : std::as_const(d->overlays))
        delete entry.completion;
}

bool Navigator::mounted(const LifeGuard &guard, const QWidget *screen)
{
    // The guard is asked first: screen may already be deleted, and of() dereferences it.
    return guard.alive() && of(screen) != nullptr;
}

// The nearest ancestor with the property wins, the widget itself included. Removal works through
// this walk: detachPage() and closeOverlay() cut the parent link, so the chain no longer reaches
// the host.
Navigator *Navigator::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kNavigatorProperty);
        if (v.isValid())
            return qobject_cast<Navigator *>(v.value<QObject *>());
    }
    return nullptr;
}

QWidget *Navigator::host() const
{
    return d->host;
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> result;
    for (const PageEntry &entry : d->pages)
        result.append(entry.page);
    return result;
}

QWidget *Navigator::top() const
{
    return d->pages.isEmpty() ? nullptr : d->pages.last().page.data();
}

bool Navigator::canPop() const
{
    return d->pages.size() > 1;
}

void Navigator::push(QWidget *page, PageTransition transition)
{
    if (!page)
        return;
    addPage(page, transition);
    emit pagesChanged();
}

QCoro::Task<QVariant> Navigator::pushForResult(QWidget *page, PageTransition transition)
{
    if (!page)
        co_return QVariant();
    // QCoro tasks start when called, so the page is pushed before the caller awaits. detachPage()
    // completes the result later, with the value given to pop() or with an empty one when the page
    // is replaced.
    auto *completion = new PageCompletion;
    push(page, transition);
    d->pages.last().completion = completion;
    const QVariant result = co_await qCoro(completion, &PageCompletion::finished);
    co_return result;
}

bool Navigator::pop(const QVariant &result)
{
    // An open overlay takes the result and the pages stay untouched.
    if (!d->overlays.isEmpty())
        return closeOverlay(d->overlays.last().content, result);
    if (d->pages.size() <= 1)
        return false;
    QWidget *leaving = top();
    // Grabbed before detachPage() hides the page and takes it out of the layer.
    const QPixmap picture = d->host->isVisible() ? leaving->grab() : QPixmap();
    detachPage(d->pages.size() - 1, result);
    QWidget *revealed = top();
    // On removal the layout picks a neighbour by its own order, which can differ from d->pages.
    // With pages A, B, C, replacing A by X leaves the layout as B, C, X; removing C would then
    // show X, though B is the page beneath.
    d->stack->setCurrentWidget(revealed);
    // The leaving page fades out over the one it uncovers.
    if (!picture.isNull())
        fadeOutPicture(picture, d->pageLayer, PageTransition::platform().durationMs, QEasingCurve::InCubic);
    emit pagesChanged();
    return true;
}

bool Navigator::maybePop()
{
    // A popup menu holds the keyboard and the mouse while it is open: it goes
    // first, like any popup that a click outside it closes.
    if (QWidget *popup = QApplication::activePopupWidget(); popup && of(popup) == this) {
        // Only the popup closes in this step; overlays and pages wait for the next one.
        popup->close();
        return true;
    }
    if (!d->overlays.isEmpty()) {
        // A reference into the list: closeOverlay() takes the entry out, so it must not be used
        // after that call.
        const OverlayEntry &entry = d->overlays.last();
        if (entry.barrier && entry.barrier->dismissible())
            closeOverlay(entry.content);
        return true;
    }
    if (QWidget *page = top()) {
        // The search covers scopes at any depth of the page, and the first one that handles the
        // step ends it.
        for (const BackScope *scope : page->findChildren<BackScope *>()) {
            if (scope->handleBack())
                return true;
        }
    }
    // No overlay is open here, so this acts on the pages. With a single page it returns false, and
    // eventFilter() lets the key pass.
    return pop();
}

bool Navigator::hasPageBeneath(const QWidget *widget) const
{
    const QWidget *page = pageOf(widget);
    // For pages A, B, C a widget on B gives true and one on A gives false. A widget outside the
    // pages gives false too.
    return page && d->pages.size() > 1 && d->pages.first().page != page;
}

QWidget *Navigator::pageOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() != d->pageLayer)
            continue;
        // A direct child of the layer may also be the picture of a running fade, so the list
        // decides whether it is a page.
        for (const PageEntry &entry : d->pages) {
            if (entry.page == w)
                return entry.page;
        }
        return nullptr;
    }
    return nullptr;
}

void Navigator::pushAndRemoveAll(QWidget *page, PageTransition transition)
{
    if (!page)
        return;
    // Added first, so the old top is still there to be pictured for the fade. Pages A, B with C
    // pushed become A, B, C, then B, C, then C; whoever awaits A or B gets an empty value.
    addPage(page, transition);
    while (d->pages.size() > 1)
        detachPage(0, QVariant());
    emit pagesChanged();
}

void Navigator::pushReplacement(QWidget *page, PageTransition transition)
{
    if (d->pages.isEmpty())
        push(page, transition);
    else
        replace(top(), page, transition);
}

bool Navigator::replace(QWidget *oldPage, QWidget *newPage, PageTransition transition)
{
    if (!newPage)
        return false;
    int index = -1;
    for (int i = 0; i < d->pages.size(); ++i) {
        if (d->pages[i].page == oldPage)
            index = i;
    }
    if (index < 0 || oldPage == newPage) {
        // A newPage that finds no place was still handed over, so it is deleted here; when both
        // arguments are the same widget it is left alone.
        if (oldPage != newPage)
            newPage->deleteLater();
        return false;
    }
    // Read before the insert below, which changes the size.
    const bool wasTop = index == d->pages.size() - 1;
    // The new page goes in right after the old one and moves to its index once that is detached:
    // A, B, C with B replaced by X becomes A, B, X, C and then A, X, C.
    d->pages.insert(index + 1, { newPage, nullptr });
    d->stack->addWidget(newPage);
    if (wasTop)
        showPage(newPage, oldPage, transition);
    detachPage(index, QVariant());
    emit pagesChanged();
    return true;
}

bool Navigator::removePage(QWidget *page)
{
    if (page == top())
        return pop();
    // A covered page leaves without a fade, and whoever awaits it gets an empty value.
    for (int i = 0; i < d->pages.size(); ++i) {
        if (d->pages[i].page == page) {
            detachPage(i, QVariant());
            emit pagesChanged();
            return true;
        }
    }
    return false;
}

void Navigator::addPage(QWidget *page, PageTransition transition)
{
    // Read before the append, after which top() is the new page.
    QWidget *previous = top();
    d->pages.append({ page, nullptr });
    d->stack->addWidget(page);
    showPage(page, previous, transition);
}

void Navigator::showPage(QWidget *page, QWidget *previousTop, PageTransition transition)
{
    // Jumping to the end runs the finished handler of a fade still under way. It takes the opacity
    // effect off its page, so the picture grabbed below does not show that page half transparent.
    if (d->transition)
        d->transition->setCurrentTime(d->transition->duration());
    const bool animate = transition.kind != PageTransition::Kind::none && previousTop && d->host->isVisible();
    const QPixmap picture = animate ? previousTop->grab() : QPixmap();
    d->stack->setCurrentWidget(page);
    if (!animate)
        return;
    // The covered page stays visible as a picture while the new one fades in above it.
    auto *snapshot = new PictureFrame(picture, d->pageLayer);
    snapshot->setGeometry(d->pageLayer->rect());
    snapshot->show();
    // A new child starts on top of its siblings and would cover the page.
    snapshot->stackUnder(page);
    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect);
    // The page can be removed and deleted during the fade, and it owns the effect, so the handlers
    // check both.
    QPointer<QWidget> guardedPage = page;
    QPointer<QGraphicsOpacityEffect> guardedEffect = effect;
    // As a child of the snapshot the animation is deleted with it, which also clears
    // d->transition.
    auto *animation = new QVariantAnimation(snapshot);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(transition.durationMs);
    animation->setEasingCurve(
        transition.kind == PageTransition::Kind::fade ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, snapshot, [guardedEffect](const QVariant &v) {
        if (guardedEffect)
            guardedEffect->setOpacity(v.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, snapshot, [snapshot, guardedPage, guardedEffect] {
        // Only the effect of this fade is removed, not one set on the page since.
        if (guardedPage && guardedEffect && guardedPage->graphicsEffect() == guardedEffect)
            guardedPage->setGraphicsEffect(nullptr);
        snapshot->deleteLater();
    });
    d->transition = animation;
    animation->start();
}

// Emits no signal and names no new current page; both are the caller's part. The index must be
// valid.
void Navigator::detachPage(int index, const QVariant &result)
{
    const PageEntry entry = d->pages.takeAt(index);
    if (QWidget *page = entry.page) {
        d->stack->removeWidget(page);
        // Hidden before it loses its parent, since a widget without one is a window of its own.
        // Removing it from the layout alone would leave the parent in place, and of() would still
        // find the navigator.
        page->hide();
        page->setParent(nullptr);
        page->deleteLater();
    }
    if (entry.completion)
        entry.completion->complete(result);
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget *content, bool barrierDismissible)
{
    return showOverlay(content, OverlayKind::dialog, barrierDismissible);
}

QCoro::Task<QVariant> Navigator::showBottomSheet(QWidget *content, bool dismissible)
{
    return showOverlay(content, OverlayKind::bottomSheet, dismissible);
}

QCoro::Task<QVariant> Navigator::showFullHeightSheet(QWidget *content, bool dismissible)
{
    return showOverlay(content, OverlayKind::fullHeightSheet, dismissible);
}

QCoro::Task<QVariant> Navigator::showOverlay(QWidget *content, OverlayKind kind, bool dismissible)
{
    if (!content)
        co_return QVariant();
    auto *completion = new PageCompletion;
    // A dialog passes false for both sheet and fullHeight, a bottom sheet true and false, a
    // full-height sheet true for both.
    auto *barrier = new ModalBarrier(this, content, kind != OverlayKind::dialog, dismissible, d->host,
        kind == OverlayKind::fullHeightSheet);
    // The focus widget is read before the barrier opens.
    d->overlays.append({ content, barrier, completion, QApplication::focusWidget() });
    barrier->open();
    // Keeps a message on screen above the new barrier.
    if (d->snack)
        d->snack->raise();
    emit overlaysChanged();
    const QVariant result = co_await qCoro(completion, &PageCompletion::finished);
    co_return result;
}

bool Navigator::closeOverlay(QWidget *content, const QVariant &result)
{
    // Searched from the top down; an overlay beneath others can be closed as well.
    for (int i = d->overlays.size() - 1; i >= 0; --i) {
        if (d->overlays[i].content != content)
            continue;
        const OverlayEntry entry = d->overlays.takeAt(i);
        if (ModalBarrier *barrier = entry.barrier) {
            barrier->hide();
            barrier->setParent(nullptr);
            barrier->deleteLater();
        }
        // The page that held the focus may have been removed while the overlay was open.
        if (entry.previousFocus && Navigator::of(entry.previousFocus) == this)
            entry.previousFocus->setFocus(Qt::OtherFocusReason);
        if (entry.completion)
            entry.completion->complete(result);
        emit overlaysChanged();
        return true;
    }
    return false;
}

QList<QWidget *> Navigator::overlays() const
{
    QList<QWidget *> result;
    for (const OverlayEntry &entry : d->overlays)
        result.append(entry.content);
    return result;
}

void Navigator::showSnackBar(const QString &text, const QColor &background, const QColor &foreground)
{
    d->snackQueue.enqueue({ text, background, foreground });
    showNextSnackBar();
}

QWidget *Navigator::currentSnackBar() const
{
    return d->snack;
}

void Navigator::showNextSnackBar()
{
    // One bar at a time: while one is up the request waits in the queue, and the finished handler
    // below calls this again.
    if (d->snack || d->snackQueue.isEmpty())
        return;
    const SnackRequest request = d->snackQueue.dequeue();
    auto *snack = new SnackBar(request.text, request.background, request.foreground, d->host);
    d->snack = snack;
    snack->place(d->host->rect());
    snack->show();
    snack->raise();
    auto *fade = new QVariantAnimation(snack);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // In for 150 ms, held, out for the last 150 ms of the 4 s.
    connect(fade, &QVariantAnimation::valueChanged, snack, [snack](const QVariant &v) {
        // t is the elapsed time in ms. At 0.01 it is 40, giving an opacity of 40/150, about 0.27;
        // at 0.5 it is 2000 and the opacity is 1; at 0.99 it is 3960 and the opacity is back at
        // 0.27.
        const double t = v.toDouble() * Navigator::kSnackBarDurationMs;
        snack->setOpacity(qMin(1.0, qMin(t / 150.0, (Navigator::kSnackBarDurationMs - t) / 150.0)));
    });
    connect(fade, &QVariantAnimation::finished, this, [this, snack] {
        snack->hide();
        snack->deleteLater();
        // Cleared by hand because deleteLater() leaves the pointer set for now, and the next call
        // would return at its first check with the queue still waiting.
        d->snack = nullptr;
        showNextSnackBar();
    });
    fade->setDuration(kSnackBarDurationMs);
    fade->start();
}

void Navigator::layoutChildren()
{
    const QRect area = d->host->rect();
    d->pageLayer->setGeometry(area);
    // Direct children only: picture frames inside a page belong to that page's own layout.
    for (QWidget *child : d->pageLayer->findChildren<PictureFrame *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(area);
    for (const OverlayEntry &entry : std::as_const(d->overlays)) {
        if (entry.barrier)
            entry.barrier->setGeometry(area);
    }
    if (d->snack)
        d->snack->place(area);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != d->host)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Resize)
        layoutChildren();
    // A key reaches the window only when no widget on the way from the focus
    // took it: a dialog's Escape, a popup's, a text field's own keys stay
    // theirs.
    if (event->type() == QEvent::KeyPress && isBackKey(static_cast<QKeyEvent *>(event)) && maybePop())
        return true;
    // Resizes, other keys and a back key that found nothing to close go on to the host.
    return QObject::eventFilter(watched, event);
}
