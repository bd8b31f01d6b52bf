/*
 * Lays out, paints and routes input for one chat bubble, leaving the content to the kind derived
 * from it. Measuring, painting and hit tests share sharedLayoutFor(), which asks the virtual
 * layout() for a layout and caches it by width. They place it at bubbleOrigin(), so row and bubble
 * coordinates differ by that offset. Changes that arrive during a paint are parked in the deferred
 * members and applied when the outermost paint ends. A press is kept in m_pressed, and the release
 * decides what it meant.
 */
#include "conversation/ui/bubbles/message_bubble.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// A list shows rows at one width at a time; a few more cover a window being
// resized back and forth without keeping every width ever seen.
constexpr int kCachedWidths = 4;

} // namespace

MessageBubble::MessageBubble(BubbleInputs inputs)
    : m_inputs(std::move(inputs))
{ }

MessageBubble::~MessageBubble() = default;

void MessageBubble::setInputs(BubbleInputs inputs)
{
    if (m_paintDepth > 0) {
        // A second call during the same paint replaces the first: only the latest inputs are
        // applied.
        m_deferredInputs = std::move(inputs);
        return;
    }
    applyInputs(std::move(inputs));
}

void MessageBubble::applyInputs(BubbleInputs inputs)
{
    m_inputs = std::move(inputs);
    m_layouts.clear();
    // The pressed control belonged to the old layout, so its release must not act on the new one.
    m_pressed = {};
}

void MessageBubble::setOnChanged(std::function<void()> onChanged)
{
    m_onChanged = std::move(onChanged);
}

void MessageBubble::changed(bool relayout)
{
    if (m_paintDepth > 0) {
        // Requests add up: one relayout among several notices is enough to drop the layouts after
        // the paint, and the host still gets a single call.
        m_deferredRelayout = m_deferredRelayout || relayout;
        m_deferredNotice = true;
        return;
    }
    if (relayout)
        m_layouts.clear();
    if (m_onChanged)
        m_onChanged();
}

void MessageBubble::applyDeferred()
{
    // Each exchange empties its member before acting on it, so a callback that comes back into the
    // bubble finds nothing left to apply.
    if (std::optional<BubbleInputs> inputs = std::exchange(m_deferredInputs, std::nullopt))
        applyInputs(std::move(*inputs));
    if (std::exchange(m_deferredRelayout, false))
        m_layouts.clear();
    // Last: the host may measure the bubble again at once.
    if (std::exchange(m_deferredNotice, false) && m_onChanged)
        m_onChanged();
}

std::shared_ptr<MessageBubble::Layout> MessageBubble::sharedLayoutFor(int width)
{
    width = std::max(width, 0);
    auto it = m_layouts.find(width);
    if (it == m_layouts.end()) {
        // A fifth width empties the whole cache and then stands in it alone. A reference from
        // layoutFor() is therefore good only until another width is asked for or the layouts are
        // dropped; paint() shares ownership instead.
        if (m_layouts.size() >= kCachedWidths)
            m_layouts.clear();
        // A row of 800 with a maxWidth of 540 gives a limit of 540, a row of 300 gives 300.
        const int limit = std::max(0, std::min(width, m_inputs.maxWidth));
        std::shared_ptr<Layout> built = layout(limit);
        ++m_layoutsBuilt;
        it = m_layouts.insert(width, std::move(built));
    }
    return *it;
}

MessageBubble::Layout &MessageBubble::layoutFor(int width)
{
    return *sharedLayoutFor(width);
}

QPoint MessageBubble::bubbleOrigin(int width)
{
    const Layout &built = layoutFor(width);
    // In a row of 800 an own bubble 200 wide starts at x = 600, any other at 0. The max keeps a
    // bubble wider than its row from starting left of it.
    return { m_inputs.isMe ? std::max(0, width - built.size.width()) : 0, 0 };
}

int MessageBubble::heightForWidth(int width)
{
    return layoutFor(width).size.height();
}

QRect MessageBubble::bubbleRect(int width)
{
    return { bubbleOrigin(width), layoutFor(width).size };
}

void MessageBubble::paint(QPainter &painter, int width)
{
    // Held for the whole paint: measuring other widths meanwhile may empty
    // the cache of layouts.
    const std::shared_ptr<Layout> built = sharedLayoutFor(width);
    const QPoint origin = bubbleOrigin(width);
    ++m_paintDepth;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLayout(painter, *built);
    painter.restore();
    // Counted rather than flagged, so that a nested paint does not apply changes while the outer
    // one is still drawing.
    if (--m_paintDepth == 0)
        applyDeferred();
}

BubbleControl MessageBubble::controlAt(QPoint pos, int width)
{
    const Layout &built = layoutFor(width);
    // Asks for the same width again, which hits the cache, so `built` stays valid.
    const QPoint origin = bubbleOrigin(width);
    const QPoint local = pos - origin;
    if (!QRect(QPoint(), built.size).contains(local))
        return {};
    // Later controls lie over earlier ones (a link inside a quote's text).
    for (auto it = built.controls.crbegin(); it != built.controls.crend(); ++it) {
        if (it->rect.contains(local)) {
            BubbleControl control = *it;
            // Layouts hold rectangles relative to the bubble, callers get them relative to the
            // row; mouseEvent() shifts them back before activate().
            control.rect.translate(origin);
            return control;
        }
    }
    BubbleControl bubble;
    bubble.kind = BubbleControl::Kind::bubble;
    bubble.rect = QRect(origin, built.size);
    return bubble;
}

bool MessageBubble::dragEvent(QMouseEvent &, QPoint, const Layout &, BubbleHost &)
{
    return false;
}

bool MessageBubble::mouseEvent(QMouseEvent &event, int width, BubbleHost &host)
{
    const QPoint pos = event.position().toPoint();
    const BubbleControl control = controlAt(pos, width);
    const QPoint local = pos - bubbleOrigin(width);
    const Layout &built = layoutFor(width);

    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() == Qt::RightButton) {
            // Also cancels a left press still held, so its release activates nothing.
            m_pressed = {};
            if (control.kind == BubbleControl::Kind::none)
                return false;
            if (m_inputs.onSecondaryTap)
                m_inputs.onSecondaryTap();
            return true;
        }
        if (event.button() != Qt::LeftButton)
            return false;
        m_pressed = control;
        if (control.isInner())
            return true;
        // A press inside the bubble counts as used even when dragEvent() declines it, as its
        // release may still become a tap.
        return dragEvent(event, local, built, host) || control.kind != BubbleControl::Kind::none;
    case QEvent::MouseMove:
        // Moves after a press on an inner control are swallowed, so no selection starts from a
        // link or a button.
        if (m_pressed.isInner())
            return true;
        return dragEvent(event, local, built, host);
    case QEvent::MouseButtonRelease: {
        if (event.button() != Qt::LeftButton)
            return false;
        const BubbleControl pressed = m_pressed;
        // Cleared before activate() or onTap runs, so that nothing they set off meets the old
        // press.
        m_pressed = {};
        if (pressed.isInner()) {
            // A press that slid off its control does nothing, as a button.
            if (control.kind == pressed.kind && control.rect == pressed.rect) {
                BubbleControl inBubble = pressed;
                inBubble.rect.translate(-bubbleOrigin(width));
                activate(inBubble, host);
            }
            return true;
        }
        // The selection sees the release before a tap is considered: the end of a drag must not
        // call onTap too.
        const bool dragged = dragEvent(event, local, built, host);
        if (dragged)
            return true;
        if (pressed.kind == BubbleControl::Kind::bubble && control.kind == BubbleControl::Kind::bubble) {
            if (m_inputs.onTap)
                m_inputs.onTap();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void MessageBubble::longPress(QPoint pos, int width)
{
    // Forgets the press, so the release that ends the hold neither activates a control nor calls
    // onTap.
    m_pressed = {};
    if (controlAt(pos, width).kind != BubbleControl::Kind::none && m_inputs.onLongPress)
        m_inputs.onLongPress();
}

bool MessageBubble::keyEvent(QKeyEvent &event)
{
    if (!event.matches(QKeySequence::Copy))
        return false;
    const QString text = selectedText();
    // Without a selection the key stays unused and the clipboard keeps its content.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}
