#include "conversation/ui/message_list_rows.h"

#include "conversation/chat_scroll_controller.h"
#include "conversation/ui/cached_groove_style.h"
#include "conversation/ui/message_list_delegate.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QVariantAnimation>

MessageListRows::MessageListRows(
    MessageListDelegate &delegate, ChatScrollController &scroll, Clock &clock, QWidget *parent)
    : QListView(parent)
    , m_delegate(delegate)
    , m_scroll(&scroll)
    , m_scrollAnimation(new QVariantAnimation(this))
    , m_holdTimer(clock.createTimer(this))
    , m_idleMeasure(new QTimer(this))
{
    setItemDelegate(&delegate);
    delegate.setRowWidth(viewport()->width());
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setResizeMode(Adjust);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // The bar repaints whole on every scrolled frame.
    verticalScrollBar()->setStyle(new CachedGrooveStyle(this));

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const int moved = m_lastValue - value;
        m_lastValue = value;
        if (m_restoring)
            return;
        if (verticalScrollBar()->isSliderDown() && moved != 0)
            Q_EMIT userScrolled(moved);
        rememberAnchor();
        if (measureAround())
            doItemsLayout();
        else
            reportPosition();
        m_idleMeasure->start();
    });
    connect(&scroll, &ChatScrollController::jumpToNewestRequested, this, &MessageListRows::jumpToNewest);
    connect(&scroll, &ChatScrollController::scrollToIndexRequested, this,
        &MessageListRows::scrollToReversedIndex);
    connect(&delegate, &MessageListDelegate::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    connect(&delegate, &MessageListDelegate::rowRepaintNeeded, this,
        [this](const QModelIndex &index) { update(index); });
    connect(&delegate, &MessageListDelegate::rowChanged, this, &MessageListRows::onRowChanged);

    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });

    connect(m_holdTimer, &ClockTimer::timeout, this, &MessageListRows::onHold);

    m_idleMeasure->setSingleShot(true);
    m_idleMeasure->setInterval(0);
    connect(m_idleMeasure, &QTimer::timeout, this, &MessageListRows::measureAhead);
}

MessageListRows::~MessageListRows()
{
    if (m_scroll)
        m_scroll->clearPosition();
}

double MessageListRows::offset() const
{
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

double MessageListRows::extent() const
{
    return verticalScrollBar()->maximum();
}

void MessageListRows::reportPosition()
{
    // A hidden list is not laid out: its empty range is no position (and
    // would read as the oldest end, where older pages load).
    if (m_scroll && isVisible())
        m_scroll->setPosition(offset(), extent());
}

void MessageListRows::rememberAnchor()
{
    QScrollBar *bar = verticalScrollBar();
    m_atNewest = bar->value() >= bar->maximum();
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    m_anchor = top;
    m_anchorTop = top.isValid() ? visualRect(top).top() : 0;
}

void MessageListRows::doItemsLayout()
{
    if (m_inLayout) {
        QListView::doItemsLayout();
        return;
    }
    // Rows came or went, or changed height: the viewport keeps showing
    // what it showed, and the rows about to show are measured before they
    // paint. Positions are reported once that is done, so that the
    // conversation never sees the top of a list that is only being laid out.
    m_inLayout = true;
    const QList<QRect> sight = m_measuringAhead ? rowsInSight() : QList<QRect>();
    {
        // The look-ahead measures rows out of sight, and the view keeps what
        // it shows: the whole viewport would repaint for nothing (half a frame
        // of work between frames). Qt's own switch, setUpdatesEnabled(true),
        // repaints all on the way back, so the attribute is held directly.
        const bool quiet = m_measuringAhead && !viewport()->testAttribute(Qt::WA_UpdatesDisabled);
        if (quiet)
            viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
        layoutKeepingView();
        for (int pass = 0; pass < 4 && measureAround(); ++pass)
            layoutKeepingView();
        if (quiet)
            viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    if (m_measuringAhead && rowsInSight() != sight)
        viewport()->update();
    m_inLayout = false;
    rememberAnchor();
    reportPosition();
    if (!m_measuringAhead)
        m_idleMeasure->start();
}

void MessageListRows::layoutKeepingView()
{
    m_restoring = true;
    QListView::doItemsLayout();
    QScrollBar *bar = verticalScrollBar();
    if (m_atNewest || !m_anchor.isValid()) {
        bar->setValue(bar->maximum());
    } else {
        const QRect rect = visualRect(m_anchor);
        bar->setValue(bar->value() + rect.top() - m_anchorTop);
    }
    m_lastValue = bar->value();
    m_restoring = false;
}

bool MessageListRows::measureRows(int first, int last)
{
    bool changed = false;
    for (int row = std::max(0, first); row <= last && model() && row < model()->rowCount(); ++row) {
        if (!m_delegate.isMeasured(row))
            changed = m_delegate.measure(row) || changed;
    }
    return changed;
}

bool MessageListRows::measureAround()
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return false;
    const int height = std::max(1, viewport()->height());
    QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    int first = top.isValid() ? top.row() : rows - 1;
    int last = first;
    while (first > 0 && visualRect(model()->index(first - 1, 0)).bottom() > -height)
        --first;
    while (last + 1 < rows && visualRect(model()->index(last + 1, 0)).top() < 2 * height)
        ++last;
    return measureRows(first, last);
}

void MessageListRows::measureAhead()
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0 || !isVisible())
        return;
    // Beyond what measureAround() covers, nearest first and older rows before
    // newer ones (a chat is mostly read back through its history), for at
    // most kIdleMeasureMs at a time so that input waits little.
    const int height = std::max(1, viewport()->height());
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    const int shown = top.isValid() ? top.row() : rows - 1;
    QElapsedTimer budget;
    budget.start();
    bool changed = false;
    bool finished = true;
    int above = shown;
    int below = shown;
    bool moreAbove = true;
    bool moreBelow = true;
    while (moreAbove || moreBelow) {
        if (budget.elapsed() >= kIdleMeasureMs) {
            finished = false;
            break;
        }
        moreAbove
            = above > 0 && visualRect(model()->index(above - 1, 0)).bottom() > -kViewportsAhead * height;
        if (moreAbove) {
            --above;
            if (!m_delegate.isMeasured(above))
                changed = m_delegate.measure(above) || changed;
            continue;
        }
        moreBelow = below + 1 < rows
            && visualRect(model()->index(below + 1, 0)).top() < (kViewportsAhead + 1) * height;
        if (moreBelow) {
            ++below;
            if (!m_delegate.isMeasured(below))
                changed = m_delegate.measure(below) || changed;
        }
    }
    if (changed) {
        m_measuringAhead = true;
        doItemsLayout();
        m_measuringAhead = false;
    }
    if (!finished)
        m_idleMeasure->start();
}

void MessageListRows::onRowChanged(const QModelIndex &index)
{
    // Previews arrive for rows painted a moment ago, mostly scrolled away by
    // then: such a row waits for the look-ahead (which measures it and lays
    // the rows out without repainting a viewport that shows the same), while
    // one in sight is laid out and painted at once.
    const QRect sight = viewport()->rect();
    if (isVisible() && !visualRect(index).intersects(sight)) {
        m_idleMeasure->start();
        return;
    }
    Q_EMIT m_delegate.sizeHintChanged(index);
    viewport()->update();
}

void MessageListRows::jumpToNewest()
{
    m_scrollAnimation->stop();
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessageListRows::scrollToReversedIndex(int index, int durationMs)
{
    const int row = model() ? model()->rowCount() - 1 - index : -1;
    if (row < 0)
        return;
    executeDelayedItemsLayout();
    // Rows around the target get their real heights before it is aimed at.
    if (measureRows(row - 20, row + 20))
        doItemsLayout();
    QScrollBar *bar = verticalScrollBar();
    const QRect rect = visualRect(model()->index(row, 0));
    const int target = std::clamp(
        bar->value() + rect.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_scrollAnimation->stop();
    if (!m_animate || durationMs <= 0 || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->setDuration(durationMs);
    m_scrollAnimation->start();
}

void MessageListRows::repaintBubble()
{
    viewport()->update();
}

int MessageListRows::firstRowInSight() const
{
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    if (top.isValid())
        return top.row();
    // None at the top edge: the rows start lower, or the layout that indexAt()
    // ran first has moved them from where it looked. The rows lie in order,
    // top to bottom: the first one reaching into the viewport is searched for
    // (a walk from the first row costs a layout query per row of the chat).
    int low = 0;
    int high = model() ? model()->rowCount() : 0;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (visualRect(model()->index(middle, 0)).bottom() < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QList<QRect> MessageListRows::rowsInSight() const
{
    QList<QRect> shown;
    const int rows = model() ? model()->rowCount() : 0;
    const QRect viewportRect = viewport()->rect();
    for (int row = firstRowInSight(); row < rows; ++row) {
        const QRect rect = visualRect(model()->index(row, 0));
        if (rect.top() > viewportRect.bottom())
            break;
        if (rect.intersects(viewportRect))
            shown.append(rect);
    }
    return shown;
}

int MessageListRows::rowAt(QPoint viewportPos, QPoint *inRow) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return -1;
    if (inRow)
        *inRow = viewportPos - visualRect(index).topLeft();
    return index.row();
}

QList<int> MessageListRows::rowsInView() const
{
    QList<int> shown;
    const int rows = model() ? model()->rowCount() : 0;
    const QRect viewportRect = viewport()->rect();
    if (rows == 0 || viewportRect.isEmpty())
        return shown;
    for (int row = firstRowInSight(); row < rows; ++row) {
        const QRect rect = visualRect(model()->index(row, 0));
        if (rect.top() > viewportRect.bottom())
            break;
        const QRect line = m_delegate.geometry(row, m_delegate.rowWidth()).line.translated(rect.topLeft());
        const int visible = (line & viewportRect).height();
        if (visible > 0 && visible >= std::min(line.height(), viewportRect.height() / 2))
            shown.append(row);
    }
    return shown;
}

bool MessageListRows::route(QMouseEvent *event)
{
    if (m_pressedRow < 0 || !model() || m_pressedRow >= model()->rowCount())
        return false;
    const QRect row = visualRect(model()->index(m_pressedRow, 0));
    const MessageListDelegate::Geometry g = m_delegate.geometry(m_pressedRow, m_delegate.rowWidth());
    const QPointF local = event->position() - QPointF(row.topLeft() + g.line.topLeft());
    QMouseEvent inLine(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
        event->buttons(), event->modifiers(), event->pointingDevice());
    const std::shared_ptr<MessageBubble> bubble = m_delegate.sharedBubble(m_pressedRow);
    return bubble->mouseEvent(inLine, g.line.width(), *this);
}

void MessageListRows::mousePressEvent(QMouseEvent *event)
{
    m_holdTimer->stop();
    m_held = false;
    QPoint inRow;
    m_pressedRow = rowAt(event->position().toPoint(), &inRow);
    m_pressPos = event->position().toPoint();
    if (m_pressedRow < 0) {
        event->ignore();
        return;
    }
    const MessageListDelegate::Geometry g = m_delegate.geometry(m_pressedRow, m_delegate.rowWidth());
    if (!g.checkBox.isNull() && g.checkBox.adjusted(-4, -4, 4, 4).contains(inRow)) {
        if (event->button() == Qt::LeftButton && onCheckBox)
            onCheckBox(m_pressedRow);
        m_pressedRow = -1;
        event->accept();
        return;
    }
    const int row = m_pressedRow;
    route(event);
    // The bubble may have opened a menu that changed the rows.
    if (event->button() == Qt::LeftButton && m_pressedRow == row) {
        m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    }
    event->accept();
}

void MessageListRows::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->position().toPoint() - m_pressPos).manhattanLength()
        >= QGuiApplication::styleHints()->startDragDistance())
        m_holdTimer->stop();
    route(event);
    event->accept();
}

void MessageListRows::mouseReleaseEvent(QMouseEvent *event)
{
    m_holdTimer->stop();
    if (!m_held)
        route(event);
    m_held = false;
    m_pressedRow = -1;
    event->accept();
}

void MessageListRows::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click is another press, never an edit.
    mousePressEvent(event);
}

void MessageListRows::onHold()
{
    if (m_pressedRow < 0 || !model() || m_pressedRow >= model()->rowCount())
        return;
    m_held = true;
    const QRect row = visualRect(model()->index(m_pressedRow, 0));
    const MessageListDelegate::Geometry g = m_delegate.geometry(m_pressedRow, m_delegate.rowWidth());
    const QPoint local = m_pressPos - row.topLeft() - g.line.topLeft();
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    const std::shared_ptr<MessageBubble> bubble = m_delegate.sharedBubble(pressed);
    bubble->longPress(local, g.line.width());
}

void MessageListRows::resizeEvent(QResizeEvent *event)
{
    m_delegate.setRowWidth(viewport()->width());
    QListView::resizeEvent(event);
}

void MessageListRows::wheelEvent(QWheelEvent *event)
{
    const int before = verticalScrollBar()->value();
    QListView::wheelEvent(event);
    const int moved = before - verticalScrollBar()->value();
    if (moved != 0)
        Q_EMIT userScrolled(moved);
}
